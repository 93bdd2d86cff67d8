#pragma once
// What a toplevel tells a Wayland compositor that X11 learns otherwise: the application it belongs
// to, by the desktop entry's id, so that the desktop shows the program's name and icon for it; and,
// for a window without decorations, that it draws none itself and wants none drawn for it. UI
// thread.

#include <string_view>

#include <gtk/gtk.h>

namespace shell::gtk {

// True where the display lets a program read and choose its windows' places (X11); a Wayland
// compositor places windows itself and tells no client where.
bool window_places_known(GtkWindow* window);

// Does its work when `window` is realized on a Wayland display, and nothing elsewhere.
void prepare_wayland_toplevel(GtkWindow* window, std::string_view app_id, bool decorated);

}  // namespace shell::gtk
