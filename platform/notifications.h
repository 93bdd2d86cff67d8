#pragma once
// Desktop notifications: a title, a body and a click. The platform builds and shows them; a click
// may come long after the call that showed the notification has returned.

#include <functional>
#include <string>

#include "base/error.h"

namespace platform {

struct Notification {
    // Who sends it: a display name and the id of the program's desktop entry.
    std::string app_name;
    std::string desktop_entry;
    // Shown as plain text.
    std::string title;
    std::string body;
};

// Shows the notification and returns once the notification server has taken it, or why it did not.
// `on_click` runs on the UI thread each time the user activates the notification. Any thread; it
// waits for the server.
orvenko::Result<void> show_notification(const Notification& notification, std::function<void()> on_click);

}  // namespace platform
