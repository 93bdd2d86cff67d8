#pragma once
// Bringing windows to the front or hiding them by label, and the start-up failure dialog.
// The window helpers may be called from any thread; toggle_window only from the UI thread.

#include <string_view>

#include "shell/shell.h"

namespace orvenko {

// Shows, unminimizes and focuses the window; a missing window is ignored.
void show_window(shell::App& app, std::string_view label);
// The main window is unminimized before it is shown.
void show_main(shell::App& app);
// Hides the window if it is visible and focused, else shows it. UI thread.
void toggle_window(shell::App& app, std::string_view label);

// Tells the user the window could not start and offers the web-view runtime's page.
void webview2_failure_dialog(std::string_view brand, std::string_view error);

}  // namespace orvenko
