#pragma once
// Global keyboard shortcuts through an X11 key grab (keybinder): the outcome is known at once.
// UI thread.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/error.h"
#include "shell/gtk/global_shortcuts.h"

namespace shell::gtk {

class KeyGrabShortcuts final : public GlobalShortcuts {
public:
    KeyGrabShortcuts() = default;
    ~KeyGrabShortcuts() override;
    KeyGrabShortcuts(const KeyGrabShortcuts&) = delete;
    KeyGrabShortcuts& operator=(const KeyGrabShortcuts&) = delete;

    // Only on an X11 display; the outcome comes at once, and only once.
    void add(const ShortcutRequest& shortcut, ShortcutPressed on_press, ShortcutOutcome on_outcome) override;

private:
    // `accelerator` in the form "CmdOrCtrl+Shift+A".
    orvenko::Result<void> grab(const std::string& accelerator, ShortcutPressed on_press);

    // Keyed by GTK's form of the accelerator; each handler's address is the grab's user data.
    std::map<std::string, std::unique_ptr<std::function<void()>>> m_handlers;
};

}  // namespace shell::gtk
