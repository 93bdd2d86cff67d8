#pragma once
// The constant description of the program that the shell needs before any window exists.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/asset_table.h"

namespace config {

struct Rgba {
    std::uint8_t red, green, blue, alpha;
};

struct WindowSpec {
    std::string_view label;
    std::string_view url;
    std::string title;
    int width;
    int height;
    std::optional<int> min_width;
    std::optional<int> min_height;
    bool center;
    bool resizable;
    bool decorations;
    bool always_on_top;
    bool skip_taskbar;
    bool visible;
    Rgba background_color;
};

struct Identity {
    std::string_view product_name;
    std::string_view version;
    std::string_view identifier;
    std::string_view description;
    std::string_view package_name;
};

// What the pages may ask of the shell itself. The application's own commands need no grant.
struct Grants {
    std::vector<std::string_view> shell_commands;
    std::vector<std::string_view> url_patterns;
};

struct AppContext {
    Identity identity;
    std::vector<WindowSpec> windows;
    // The origin under which the pages are served and reach the bridge: the page scheme, named
    // after the product id, with the host "app".
    std::string page_origin;
    std::string page_scheme;
    std::string content_security_policy;
    std::vector<std::string_view> deep_link_schemes;
    Grants grants;
    AssetTable assets;
};

inline constexpr std::string_view kPolicyDirectives =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' https: data: blob:; font-src 'self' data:; connect-src 'self' ipc:";

// The policy as served: the fixed directives, then the bridge origin and the product's web origin.
// Only a plain-HTTP development origin (the stand-in service) is also added to img-src, since
// "https:" does not cover it; the production policy is the fixed text exactly.
std::string content_security_policy(std::string_view bridge_origin, std::string_view web_origin);

// The product's web origin of this build: https://<product id>.<maker's domain>.
std::string production_origin(std::string_view product_id);

// The origin the program talks to: the production origin, or the development origin named by the
// environment variable PAVLUNE_API_ORIGIN.
std::optional<std::string> development_origin_override();

// The product's web origin in force: the development override when set, else the production origin.
std::string web_origin(std::string_view product_id);

AppContext make_app_context(AssetTable assets, std::string_view web_origin);

}  // namespace config
