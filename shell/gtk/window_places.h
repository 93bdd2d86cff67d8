#pragma once
// Whether a program can know where its windows are. UI thread.

#include <gtk/gtk.h>

namespace shell::gtk {

// True where the display lets a program read and choose its windows' places (X11); a Wayland
// compositor places windows itself and tells no client where.
bool window_places_known(GtkWindow* window);

}  // namespace shell::gtk
