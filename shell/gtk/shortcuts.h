#pragma once
// Global keyboard shortcuts through an X11 key grab (keybinder). UI thread.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/error.h"

namespace shell::gtk {

class GlobalShortcuts {
public:
    GlobalShortcuts() = default;
    ~GlobalShortcuts();
    GlobalShortcuts(const GlobalShortcuts&) = delete;
    GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

    // `accelerator` in the form "CmdOrCtrl+Shift+A"; `on_press` runs at each press.
    orvenko::Result<void> add(const std::string& accelerator, std::function<void()> on_press);

private:
    // Keyed by GTK's form of the accelerator; each handler's address is the grab's user data.
    std::map<std::string, std::unique_ptr<std::function<void()>>> m_handlers;
};

}  // namespace shell::gtk
