#pragma once
// The windows of the session's compositor (scripts/wayland-session) as sway's IPC tells them, and
// the keys that wtype types into the focused one, as a user's keyboard does.

#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct SwayWindow {
    std::string title;
    bool focused = false;
    bool floating = false;
    // The content's size, inside the compositor's frame.
    int width = 0, height = 0;
    // The application the window says it belongs to: the desktop entry's id, for a desktop to match.
    std::string app_id;
};

// Every window the compositor shows; a hidden one is in none of its lists.
std::vector<SwayWindow> sway_windows();
std::optional<SwayWindow> sway_window(const std::string& title);
// Runs a sway command, e.g. "[title=\"^Pavlune$\"] focus"; false when sway refuses it.
bool sway_command(const std::string& command);
// Types `text`, then presses each of `keys` (in xkb's names: "Return", "Escape").
void wtype(const std::string& text, const std::vector<std::string>& keys = {});

// Waits until the compositor shows the window titled `title`; with the keyboard focus; no longer.
bool shown(const char* title);
bool shown_and_focused(const char* title);
bool hidden(const char* title);
// What the compositor shows, for a failure's message.
std::string windows_shown();

}  // namespace test_support
