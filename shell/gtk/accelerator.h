#pragma once
// Accelerators of the form "CmdOrCtrl+Shift+A" in the words of GTK and of the desktop portal.

#include <optional>
#include <string>
#include <string_view>

namespace shell::gtk {

// GTK's form: "<Control><Shift>A". None when the text names no key combination.
std::optional<std::string> gtk_accelerator(std::string_view accelerator);

// The trigger a portal is asked for, in the XDG shortcuts notation: "CTRL+SHIFT+a".
std::optional<std::string> xdg_trigger(std::string_view accelerator);

// Whether the trigger a desktop describes to the user ("Ctrl+Shift+A", "Shift+Ctrl+A",
// "<Control><Shift>a") is the accelerator's combination. A desktop may translate the modifiers'
// names: a name that is not one of GTK's or the English ones stands for any modifier, so the key,
// the number of modifiers and every modifier it does name must agree.
bool same_trigger(std::string_view accelerator, std::string_view description);

}  // namespace shell::gtk
