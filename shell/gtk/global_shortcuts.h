#pragma once
// Keyboard shortcuts that work whichever program has the focus. How a program gets them depends on
// the display: an X11 server lets it grab the keys itself; a Wayland compositor hands keys only to
// the focused window and binds global shortcuts itself, through the desktop portal. The backend asks
// for its display's way once, at the first shortcut. UI thread.

#include <memory>
#include <string>

#include "shell/gtk/user_activation.h"
#include "shell/shortcut.h"

namespace shell::gtk {

class GlobalShortcuts {
public:
    virtual ~GlobalShortcuts() = default;

    // `on_press` runs at each press; `on_outcome` once the display has taken or refused the
    // shortcut, and again each time that changes.
    virtual void add(const ShortcutRequest& shortcut, ShortcutPressed on_press, ShortcutOutcome on_outcome) = 0;
};

// The default display's way. The desktop knows the program by `app_id`; what a press shows may
// take the keyboard with what `activations` holds while `on_press` runs, and `activations`
// outlives the object returned.
std::unique_ptr<GlobalShortcuts> make_global_shortcuts(std::string app_id, UserActivations& activations);

}  // namespace shell::gtk
