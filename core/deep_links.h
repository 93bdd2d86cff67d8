#pragma once
// Opening the program at a place inside it: links of its own URL scheme, notification clicks and
// later launches become in-app routes, kept until a page collects them and announced to the pages.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_spec.h"
#include "core/core.h"
#include "shell/shell.h"

namespace orvenko {

// Stores the route as the pending one (once the Core exists), shows the main window and emits
// "navigate" with the route. Any thread.
void navigate_to(shell::App& app, const std::string& route);

// The pending route, taken out: whichever page asks first gets it. Any thread.
std::optional<std::string> frontend_ready(Core& core);

// The in-app route of a link: what follows "://", its path without leading or trailing "/".
std::string deep_link_route(std::string_view link);

// True when the text contains "://".
bool looks_like_url(std::string_view text);

// The handler of "deep-link://new-url": each text of the payload's JSON array is followed with
// `on_deep_link`; a payload of another shape is ignored. UI thread.
std::function<void(const std::string& payload_json)> deep_link_listener(
    std::shared_ptr<shell::App> app, std::shared_ptr<const DeepLinkHandler> on_deep_link);

// The single-instance callback: a later launch of the program handed over its arguments. UI thread.
void on_second_instance(const std::shared_ptr<shell::App>& app, const std::vector<std::string>& args,
                        const std::shared_ptr<const DeepLinkHandler>& on_deep_link);

}  // namespace orvenko
