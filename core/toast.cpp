#include "core/toast.h"

#include <cstdlib>
#include <thread>

#include "base/log.h"
#include "core/deep_links.h"
#include "core/startup.h"
#include "platform/notifications.h"
#include "platform/package_identity.h"

namespace orvenko {

namespace {

constexpr std::string_view kDesktopEntry = "com.orvenko.pavlune";
constexpr std::string_view kSenderName = "Pavlune";

void toast_thread(std::string title, std::string body, std::function<void()> on_click) {
    platform::Notification notification{.app_name = std::string(kSenderName),
                                        .desktop_entry = app_user_model_id(),
                                        .title = title,
                                        .body = std::move(body)};
    auto& log = log::target("orvenko_core::toast");
    if (auto shown = platform::show_notification(notification, std::move(on_click)))
        log.info("toast: {}", title);
    else
        log.warn("toast failed: {}", shown.error().message);
}

void start_toast_thread(std::string title, std::string body, std::function<void()> on_click) {
    std::thread(toast_thread, std::move(title), std::move(body), std::move(on_click)).detach();
}

}  // namespace

bool notify(Core& core, std::shared_ptr<shell::App> app, std::string title, std::string body,
            std::optional<std::string> route) {
    if (core.db && core.db->get_setting("notifications") == "0") return false;
    show_toast(std::move(app), std::move(title), std::move(body), std::move(route));
    return true;
}

void show_toast(std::shared_ptr<shell::App> app, std::string title, std::string body,
                std::optional<std::string> route) {
    start_toast_thread(std::move(title), std::move(body), [app = std::move(app), route = std::move(route)] {
        if (route)
            navigate_to(*app, *route);
        else
            show_main(*app);
    });
}

void show_toast_with_action(std::shared_ptr<shell::App>, std::string title, std::string body,
                            std::function<void()> action) {
    start_toast_thread(std::move(title), std::move(body), std::move(action));
}

std::string app_user_model_id() {
    if (platform::running_packaged())
        if (const char* id = std::getenv("FLATPAK_ID"); id && *id) return id;
    return std::string(kDesktopEntry);
}

}  // namespace orvenko
