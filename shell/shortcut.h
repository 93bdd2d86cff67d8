#pragma once
// One global keyboard shortcut as the program asks the desktop for it, and what becomes of the ask.

#include <functional>
#include <string>

#include "base/error.h"

namespace shell {

struct ShortcutRequest {
    // The keys, modifiers and key joined by "+": "CmdOrCtrl+Shift+A".
    std::string accelerator;
    // What a desktop that binds shortcuts itself keeps the user's choice under: "quick-add".
    std::string id;
    // How the desktop's settings name the shortcut to the user: "Add to the shopping list".
    std::string description;
};

// Runs at each press, on the UI thread.
using ShortcutPressed = std::function<void()>;
// Runs on the UI thread when the shortcut is taken or refused: at once where the program grabs the
// keys itself, later where the desktop decides, perhaps after asking the user. Where the desktop
// binds it, it runs again each time that changes: the desktop's portal ends, comes back, closes the
// shortcut's session or binds other keys.
using ShortcutOutcome = std::function<void(orvenko::Result<void>)>;

}  // namespace shell
