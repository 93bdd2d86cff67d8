#pragma once
// Bringing windows to the front or hiding them by label, starting the program at login, and the
// start-up failure dialog. The window helpers may be called from any thread; toggle_window only
// from the UI thread.

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "shell/shell.h"

namespace orvenko {

// Shows, unminimizes and focuses the window; a missing window is ignored.
void show_window(shell::App& app, std::string_view label);
// The main window is unminimized before it is shown.
void show_main(shell::App& app);
// Hides the window if it is visible and focused, else shows it. UI thread.
void toggle_window(shell::App& app, std::string_view label);

// The packaged application's id, the sender id of its notifications; none when not packaged.
std::optional<std::string> package_aumid();

// Whether the program starts when the user logs in ("Orvenko_{id}"). Waits on the disk or on the
// desktop portal: the pages' commands call these on the blocking pool, the tray on the UI thread.
Result<bool> autostart_enabled(std::string_view id);
// Switches it on (the running program with "--minimized") or off; the registration's new state.
// `display_name` names the entry where the desktop lists what starts at login.
Result<bool> set_autostart(std::string_view id, bool enabled, std::string_view display_name = {});

// Whether the web-view runtime that the windows need can be loaded.
bool webview2_installed();
// The dialog's question: what went wrong with the runtime, whether it is there or not.
std::string webview2_failure_message(std::string_view brand, std::string_view error, bool installed);
// Tells the user the window could not start and offers the web-view runtime's page.
void webview2_failure_dialog(std::string_view brand, std::string_view error);

}  // namespace orvenko
