#pragma once
// What a toplevel tells a Wayland compositor that X11 learns otherwise: for a window without
// decorations, that it draws none itself and wants none drawn for it. UI thread.

#include <gtk/gtk.h>

namespace shell::gtk {

// Does its work when `window` is realized on a Wayland display, and nothing elsewhere.
void prepare_wayland_toplevel(GtkWindow* window, bool decorated);

}  // namespace shell::gtk
