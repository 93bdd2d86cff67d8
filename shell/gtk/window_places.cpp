#include "shell/gtk/window_places.h"

#include <gdk/gdkx.h>

namespace shell::gtk {

bool window_places_known(GtkWindow* window) { return GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window))); }

}  // namespace shell::gtk
