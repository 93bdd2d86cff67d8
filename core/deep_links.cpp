#include "core/deep_links.h"

#include "base/escape.h"
#include "base/log.h"
#include "core/events.h"
#include "core/startup.h"

namespace orvenko {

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

void on_second_instance(const std::shared_ptr<shell::App>& app, const std::vector<std::string>& args,
                        const std::shared_ptr<const DeepLinkHandler>& on_deep_link) {
    log::target("orvenko_core").info("second instance: {}", quoted_list(args));
    show_main(*app);
    if (!on_deep_link || args.size() < 2) return;
    for (auto arg = args.begin() + 1; arg != args.end(); ++arg)
        if (looks_like_url(*arg)) (*on_deep_link)(app, *arg);
}

}  // namespace orvenko
