#include "core/toast.h"

#include <cstdlib>

#include "base/log.h"
#include "core/deep_links.h"
#include "core/desktop_identity.h"
#include "core/startup.h"
#include "platform/notifications.h"
#include "platform/package_identity.h"

namespace orvenko {

namespace {

// The outcome is logged when the server has answered, or its answer is given up on.
void send_toast(platform::NotificationKind kind, std::string title, std::string body, std::function<void()> on_click) {
    const std::string sender = app_user_model_id();
    platform::Notification notification{.app_name = desktop_identity().name,
                                        .desktop_entry = sender,
                                        // The desktop entry's icon has the entry's own name.
                                        .icon_name = sender,
                                        .kind = kind,
                                        .title = title,
                                        .body = std::move(body)};
    platform::show_notification(std::move(notification), std::move(on_click),
                                [title = std::move(title)](Result<void> sent) {
                                    auto& log = log::target("orvenko_core::toast");
                                    if (sent)
                                        log.info("toast: {}", title);
                                    else
                                        log.warn("toast failed: {}", sent.error().message);
                                });
}

}  // namespace

bool notifications_switched_off(const Core& core) { return core.db && core.db->get_setting("notifications") == "0"; }

bool notify(Core& core, std::shared_ptr<shell::App> app, std::string title, std::string body,
            std::optional<std::string> route) {
    if (notifications_switched_off(core)) return false;
    show_toast(std::move(app), std::move(title), std::move(body), std::move(route));
    return true;
}

void show_toast(std::shared_ptr<shell::App> app, std::string title, std::string body,
                std::optional<std::string> route) {
    send_toast(platform::NotificationKind::Message, std::move(title), std::move(body),
               [app = std::move(app), route = std::move(route)] {
                   if (route)
                       navigate_to(*app, *route);
                   else
                       show_main(*app);
               });
}

void show_test_toast(std::shared_ptr<shell::App> app, const Core& core) {
    show_toast(std::move(app), std::string(core.product.brand),
               "Notifications are working. Alerts will look like this.", "/");
}

void show_toast_with_action(std::shared_ptr<shell::App>, platform::NotificationKind kind, std::string title,
                            std::string body, std::function<void()> action) {
    send_toast(kind, std::move(title), std::move(body), std::move(action));
}

std::string app_user_model_id() {
    if (platform::running_packaged())
        if (const char* id = std::getenv("FLATPAK_ID"); id && *id) return id;
    return desktop_identity().app_id;
}

}  // namespace orvenko
