#include "config/app_context.h"

#include <cstdlib>

#include "config/build_info.h"

namespace config {

namespace {

std::string title_with(std::string_view what) { return std::string(kProductName) + " — " + std::string(what); }

std::vector<WindowSpec> window_specs() {
    return {
        {.label = "main",
         .url = "index.html",
         .title = std::string(kProductName),
         .width = 1100,
         .height = 740,
         .min_width = 780,
         .min_height = 540,
         .center = true,
         .resizable = true,
         .decorations = true,
         .always_on_top = false,
         .skip_taskbar = false,
         .visible = false,
         .background_color = {0xFB, 0xF6, 0xEF, 255}},
        {.label = "cook",
         .url = "cook.html",
         .title = title_with("Cook mode"),
         .width = 440,
         .height = 600,
         .min_width = 360,
         .min_height = 420,
         .center = false,
         .resizable = true,
         .decorations = false,
         .always_on_top = true,
         .skip_taskbar = false,
         .visible = false,
         .background_color = {0x2A, 0x21, 0x18, 255}},
        {.label = "quickadd",
         .url = "quickadd.html",
         .title = title_with("Add to list"),
         .width = 480,
         .height = 150,
         .min_width = std::nullopt,
         .min_height = std::nullopt,
         .center = true,
         .resizable = false,
         .decorations = false,
         .always_on_top = true,
         .skip_taskbar = true,
         .visible = false,
         .background_color = {0xFF, 0xFF, 0xFF, 255}},
    };
}

// The shell commands the pages may call. The event and window-query sets are answered inside the
// page bindings; the native side checks the rest against this list.
Grants grants() {
    return {
        .shell_commands = {"listen", "unlisten", "emit", "emit_to", "open_url", "reveal_item_in_dir", "get_current",
                           "filename", "restore_state", "save_window_state", "show", "hide", "set_focus", "minimize",
                           "start_dragging"},
        .url_patterns = {"mailto:*", "tel:*", "http://*", "https://*"},
    };
}

}  // namespace

std::string content_security_policy(std::string_view bridge_origin, std::string_view web_origin) {
    std::string policy(kPolicyDirectives);
    policy.append(" ").append(bridge_origin).append(" ").append(web_origin);
    if (web_origin.starts_with("http://")) {
        const std::string img = "img-src 'self' https: data: blob:";
        policy.insert(policy.find(img) + img.size(), std::string(" ").append(web_origin));
    }
    return policy;
}

std::string production_origin(std::string_view product_id) {
    return std::string("https://").append(product_id).append(".").append(kMakerDomain);
}

std::optional<std::string> development_origin_override() {
    const char* value = std::getenv("PAVLUNE_API_ORIGIN");
    if (value == nullptr || *value == '\0') return std::nullopt;
    std::string origin = value;
    while (origin.ends_with("/")) origin.pop_back();
    return origin;
}

std::string web_origin(std::string_view product_id) {
    return development_origin_override().value_or(production_origin(product_id));
}

AppContext make_app_context(AssetTable assets, std::string_view origin) {
    // The pages' own scheme is named after the product.
    const std::string page_origin = std::string(kProductId) + "://app";
    return AppContext{
        .identity = {.product_name = kProductName,
                     .version = kPackageVersion,
                     .identifier = kApplicationId,
                     .description = kDescription,
                     .package_name = kProductId},
        .windows = window_specs(),
        .page_origin = page_origin,
        .page_scheme = std::string(kProductId),
        // The bridge is a script-message channel that answers only the page origin, so the page
        // origin stands where the policy names the bridge's origin.
        .content_security_policy = content_security_policy(page_origin, origin),
        .deep_link_schemes = {kLinkScheme},
        .grants = grants(),
        .assets = assets,
    };
}

}  // namespace config
