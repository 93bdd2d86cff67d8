#pragma once
// Global keyboard shortcuts through an X11 key grab (keybinder): the outcome is known at once.
// UI thread.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/error.h"
#include "shell/shortcut.h"

namespace shell::gtk {

class KeyGrabShortcuts {
public:
    KeyGrabShortcuts() = default;
    ~KeyGrabShortcuts();
    KeyGrabShortcuts(const KeyGrabShortcuts&) = delete;
    KeyGrabShortcuts& operator=(const KeyGrabShortcuts&) = delete;

    // `accelerator` in the form "CmdOrCtrl+Shift+A"; `on_press` runs at each press. Only on an X11
    // display.
    orvenko::Result<void> add(const std::string& accelerator, ShortcutPressed on_press);

private:
    // Keyed by GTK's form of the accelerator; each handler's address is the grab's user data.
    std::map<std::string, std::unique_ptr<std::function<void()>>> m_handlers;
};

}  // namespace shell::gtk
