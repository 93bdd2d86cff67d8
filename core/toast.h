#pragma once
// Desktop notifications of the core: job ideas, finished timers, the test notification. Each is
// handed to the notification server without waiting for it, and its outcome is logged when the
// server answers; a click opens a route in the main window, shows the main window, or runs the
// caller's action.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/core.h"
#include "platform/notifications.h"
#include "shell/shell.h"

namespace orvenko {

// True when the user has switched notifications off: the setting "notifications" is exactly "0".
// It silences the jobs' and the timers' notifications, never the test notification. Without a
// database nothing is switched off. Any thread; it reads the one setting.
bool notifications_switched_off(const Core& core);

// Shows the notification unless notifications are switched off; true when shown. Any thread.
bool notify(Core& core, std::shared_ptr<shell::App> app, std::string title, std::string body,
            std::optional<std::string> route);

// A message (a job's idea, the test notification). A click follows the route (navigate_to), or
// without one shows the main window. Any thread.
void show_toast(std::shared_ptr<shell::App> app, std::string title, std::string body, std::optional<std::string> route);

// The test notification: the brand and a fixed text, which a click follows to the main page. It is
// shown also while notifications are switched off. Any thread.
void show_test_toast(std::shared_ptr<shell::App> app, const Core& core);

// A click runs `action`, on the UI thread; the action holds what it needs, the application handle
// included. Any thread.
void show_toast_with_action(std::shared_ptr<shell::App> app, platform::NotificationKind kind, std::string title,
                            std::string body, std::function<void()> action);

// The sender id notifications are shown under: the packaged application's id inside a sandbox,
// else the program's own desktop entry.
std::string app_user_model_id();

}  // namespace orvenko
