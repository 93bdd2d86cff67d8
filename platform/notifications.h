#pragma once
// Desktop notifications: a title, a body and a click. The platform builds and shows them without
// waiting for the notification server; a click may come long after the notification was shown.

#include <functional>
#include <string>

#include "base/error.h"

namespace platform {

// What a notification is about decides how the desktop presents it.
enum class NotificationKind {
    // A job's idea, the test notification: shown the usual way, with a new-message sound.
    Message,
    // A finished step timer: with an alarm sound.
    TimerDone,
};

struct Notification {
    // Who sends it: a display name and the id of the program's desktop entry.
    std::string app_name;
    std::string desktop_entry;
    // The program's icon by its icon-theme name; where the theme does not have it, a picture of the
    // icon stands in.
    std::string icon_name;
    NotificationKind kind = NotificationKind::Message;
    // Shown as plain text.
    std::string title;
    std::string body;
};

// Hands the notification to the server and returns at once. `on_sent` runs once, on the UI thread,
// when the server has taken it, or with why not: it refused, is not there, or gave no answer within
// a few seconds. `on_click` runs on the UI thread each time the user activates the notification,
// also for a click that came before the server's answer. Any thread.
void show_notification(Notification notification, std::function<void()> on_click,
                       std::function<void(orvenko::Result<void>)> on_sent);

}  // namespace platform
