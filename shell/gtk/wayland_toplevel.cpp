#include "shell/gtk/wayland_toplevel.h"

#include <string>

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

#include "base/fatal.h"

namespace shell::gtk {

namespace {

struct Toplevel {
    std::string app_id;
    bool decorated;
};

void on_realize(GtkWidget* widget, gpointer data) {
    orvenko::fatal::run_or_end({"callback", "wayland window realized"}, [&] {
        GdkWindow* window = gtk_widget_get_window(widget);
        if (!window || !GDK_IS_WAYLAND_WINDOW(window)) return;
        const auto& toplevel = *static_cast<const Toplevel*>(data);
        // GTK names the window after the program's file, which is not the desktop entry's name.
        gdk_wayland_window_set_application_id(window, toplevel.app_id.c_str());
        // GTK asks for the compositor's decorations whatever the window says, and a compositor that
        // draws them frames an undecorated window with a title bar.
        if (!toplevel.decorated) gdk_wayland_window_announce_csd(window);
    });
}

}  // namespace

bool window_places_known(GtkWindow* window) { return GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window))); }

void prepare_wayland_toplevel(GtkWindow* window, std::string_view app_id, bool decorated) {
    if (!GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)))) return;
    g_signal_connect_data(
        window, "realize", G_CALLBACK(on_realize), new Toplevel{std::string(app_id), decorated},
        [](gpointer data, GClosure*) { delete static_cast<Toplevel*>(data); }, GConnectFlags(0));
}

}  // namespace shell::gtk
