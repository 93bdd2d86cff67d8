#include "shell/gtk/hidden_window_keys.h"

#include "base/fatal.h"

namespace shell::gtk {

// Key snoopers are deprecated, and nothing else runs early enough (see the header).
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

HiddenWindowKeys::HiddenWindowKeys(WebKitWebView* view)
    : m_view(view), m_snooper(gtk_key_snooper_install(on_key, this)) {}

HiddenWindowKeys::~HiddenWindowKeys() { gtk_key_snooper_remove(m_snooper); }

G_GNUC_END_IGNORE_DEPRECATIONS

gint HiddenWindowKeys::on_key(GtkWidget* grab_widget, GdkEventKey* event, gpointer data) {
    return orvenko::fatal::run_or_end({"callback", "key of a hidden window"}, [&]() -> gint {
        // Only presses GTK is about to drop: those of this view's window while it is not on the
        // screen, where the view holds the window's focus, as it does whenever WebKit sends one back.
        if (event->type != GDK_KEY_PRESS) return FALSE;
        auto* view = GTK_WIDGET(static_cast<HiddenWindowKeys*>(data)->m_view);
        GtkWidget* window = gtk_widget_get_toplevel(view);
        if (!GTK_IS_WINDOW(window) || gtk_widget_get_toplevel(grab_widget) != window) return FALSE;
        if (event->window == nullptr || gdk_window_is_viewable(event->window)) return FALSE;
        if (gtk_window_get_focus(GTK_WINDOW(window)) != view) return FALSE;
        // Past the window and its key bindings, which a hidden window has no use for.
        GTK_WIDGET_GET_CLASS(view)->key_press_event(view, event);
        return TRUE;
    });
}

}  // namespace shell::gtk
