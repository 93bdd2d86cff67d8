/*
 * Describes the kitchen application to the core and wires its commands and shared objects into the
 * shell's builder. make_app_spec gathers the product identity, two schema texts, the jobs, one
 * global shortcut, the window hidden automatically and the deep-link handler, and sets no ready
 * hook. configure_builder sends every command call to invoke_dispatch and registers the objects
 * the commands read by type.
 */
#include "app/app_spec.h"

#include <optional>

#include "app/commands.h"
#include "app/dispatch.h"
#include "app/jobs.h"
#include "app/schema.h"
#include "app/timers.h"
#include "base/log.h"
#include "config/build_info.h"
#include "core/chat_stream.h"
#include "core/deep_links.h"
#include "core/events.h"
#include "core/startup.h"

namespace pavlune {

orvenko::ProductInfo make_product() {
    return orvenko::ProductInfo::make(config::kProductId, config::kProductName, "#C4572A", "🍳", config::kTagline,
                                      config::kLinkScheme);
}

orvenko::AppSpec make_app_spec() {
    return orvenko::AppSpec{
        .product = make_product(),
        .schema = {std::string(kFavoritesSchema), std::string(kShoppingItemsSchema)},
        .jobs = kitchen_jobs(),
        .shortcuts = {{.accelerator = "CmdOrCtrl+Shift+A",
                       .handler = std::make_shared<const orvenko::AppHandler>(on_quick_add_shortcut),
                       .id = "quick-add",
                       .description = "Add to the shopping list"}},
        .auto_hide = {"quickadd"},
        .on_deep_link = std::make_shared<const orvenko::DeepLinkHandler>(on_deep_link),
        .on_ready = std::nullopt,
    };
}

shell::Builder& configure_builder(shell::Builder& builder) {
    builder.command_handler(invoke_dispatch);
    // Commands find these objects by type when they read a state parameter, and a command whose
    // object is missing is refused as still starting.
    builder.state().manage(std::make_shared<Timers>());
    builder.state().manage(std::make_shared<CookState>());
    builder.state().manage(std::make_shared<orvenko::ChatStreams>());
    return builder;
}

void on_quick_add_shortcut(const std::shared_ptr<shell::App>& app) {
    orvenko::toggle_window(*app, "quickadd");
    // The focus event is sent whether the toggle showed the window or hid it.
    app->emit_to("quickadd", orvenko::events::kQuickaddFocus, nullptr);
}

void on_deep_link(const std::shared_ptr<shell::App>& app, const std::string& url) {
    orvenko::log::target("pavlune_lib").info("deep link: {}", url);
    orvenko::navigate_to(*app, orvenko::deep_link_route(url));
}

}  // namespace pavlune
