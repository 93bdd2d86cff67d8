#include "shell/gtk/wayland_toplevel.h"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

#include "base/fatal.h"

namespace shell::gtk {

namespace {

void on_realize(GtkWidget* widget, gpointer) {
    orvenko::fatal::run_or_end({"callback", "wayland window realized"}, [&] {
        GdkWindow* window = gtk_widget_get_window(widget);
        // GTK asks for the compositor's decorations whatever the window says, and a compositor that
        // draws them frames an undecorated window with a title bar.
        if (window && GDK_IS_WAYLAND_WINDOW(window)) gdk_wayland_window_announce_csd(window);
    });
}

}  // namespace

bool window_places_known(GtkWindow* window) { return GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window))); }

void prepare_wayland_toplevel(GtkWindow* window, bool decorated) {
    if (decorated || !GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)))) return;
    g_signal_connect(window, "realize", G_CALLBACK(on_realize), nullptr);
}

}  // namespace shell::gtk
