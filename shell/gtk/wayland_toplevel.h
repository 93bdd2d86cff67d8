#pragma once
// What a toplevel tells a Wayland compositor that X11 learns otherwise: for a window without
// decorations, that it draws none itself and wants none drawn for it. UI thread.

#include <gtk/gtk.h>

namespace shell::gtk {

// True where the display lets a program read and choose its windows' places (X11); a Wayland
// compositor places windows itself and tells no client where.
bool window_places_known(GtkWindow* window);

// Does its work when `window` is realized on a Wayland display, and nothing elsewhere.
void prepare_wayland_toplevel(GtkWindow* window, bool decorated);

}  // namespace shell::gtk
