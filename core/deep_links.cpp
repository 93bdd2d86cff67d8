#include "core/deep_links.h"

#include <algorithm>

#include "base/escape.h"
#include "base/json_reader.h"
#include "base/log.h"
#include "base/weak_hold.h"
#include "core/events.h"
#include "core/startup.h"

namespace orvenko {

namespace {

// The facility writes the payload itself; the limits only keep a stray one from costing much.
constexpr JsonLimits kLinkPayloadLimits{.max_bytes = 1024 * 1024, .max_depth = 8};

}  // namespace

void navigate_to(shell::App& app, const std::string& route) {
    if (auto core = app.state().get<Core>()) {
        std::scoped_lock lock(core->pending_route.mutex);
        core->pending_route.value = route;
    }
    show_main(app);
    app.emit(events::kNavigate, route);
}

std::optional<std::string> frontend_ready(Core& core) {
    std::scoped_lock lock(core.pending_route.mutex);
    return std::exchange(core.pending_route.value, std::nullopt);
}

std::string deep_link_route(std::string_view link) {
    auto separator = link.find("://");
    std::string_view rest = separator == std::string_view::npos ? std::string_view{} : link.substr(separator + 3);
    auto question = rest.find('?');
    std::string_view path = rest.substr(0, question);
    std::string_view suffix = question == std::string_view::npos ? std::string_view{} : rest.substr(question);
    while (path.starts_with('/')) path.remove_prefix(1);
    while (path.ends_with('/')) path.remove_suffix(1);
    return std::string("/").append(path).append(suffix);
}

bool looks_like_url(std::string_view text) { return text.find("://") != std::string_view::npos; }

std::function<void(const std::string& payload_json)> deep_link_listener(
    std::shared_ptr<shell::App> app, std::shared_ptr<const DeepLinkHandler> on_deep_link) {
    // The facility that keeps the listener belongs to the application, so a strong hold here would
    // keep the application alive for ever.
    return while_alive(app, [on_deep_link = std::move(on_deep_link)](const std::shared_ptr<shell::App>& alive,
                                                                     const std::string& payload_json) {
        auto payload = read_json(payload_json, kLinkPayloadLimits);
        if (!payload || !payload->is_array() || !std::ranges::all_of(*payload, &Json::is_string)) return;
        for (const auto& link : *payload) (*on_deep_link)(alive, link.get<std::string>());
    });
}

void on_second_instance(const std::shared_ptr<shell::App>& app, const std::vector<std::string>& args,
                        const std::shared_ptr<const DeepLinkHandler>& on_deep_link) {
    // A lone link of the program's scheme is announced, and so followed, here already.
    if (auto* links = app->deep_links()) links->take_arguments(args);
    log::target(log::kCoreTarget).info("second instance: {}", quoted_list(args));
    show_main(*app);
    if (!on_deep_link || args.size() < 2) return;
    for (auto arg = args.begin() + 1; arg != args.end(); ++arg)
        if (looks_like_url(*arg)) (*on_deep_link)(app, *arg);
}

}  // namespace orvenko
