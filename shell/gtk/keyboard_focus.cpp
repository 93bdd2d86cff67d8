#include "shell/gtk/keyboard_focus.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <gdk/gdkx.h>

#include <optional>

#include "base/fatal.h"

namespace shell::gtk {

namespace {

// Focus events of a grab starting or ending: the focus goes to the grabbing window and comes back,
// while the user stays where they were. The XI2 modes of the passive (key) grabs come on top.
bool caused_by_grab(int mode) {
    return mode == NotifyGrab || mode == NotifyUngrab || mode == XINotifyPassiveGrab || mode == XINotifyPassiveUngrab;
}

// Focus moving between the window and one of its own children (GTK's hidden focus child, say), or
// reaching the window only because the pointer is in it, does not change whether it holds the
// keyboard focus.
bool changes_the_toplevel(int detail) {
    return detail == NotifyAncestor || detail == NotifyVirtual || detail == NotifyNonlinear ||
           detail == NotifyNonlinearVirtual;
}

struct FocusChange {
    unsigned long window;
    bool in;
    int mode;
    int detail;
};

std::optional<FocusChange> focus_change(const XEvent& event) {
    if (event.type == FocusIn || event.type == FocusOut)
        return FocusChange{event.xfocus.window, event.type == FocusIn, event.xfocus.mode, event.xfocus.detail};
    if (event.type != GenericEvent) return std::nullopt;
    const XGenericEventCookie& cookie = event.xcookie;
    if ((cookie.evtype != XI_FocusIn && cookie.evtype != XI_FocusOut) || cookie.data == nullptr) return std::nullopt;
    const auto& focus = *static_cast<const XIFocusInEvent*>(cookie.data);
    return FocusChange{focus.event, cookie.evtype == XI_FocusIn, focus.mode, focus.detail};
}

}  // namespace

KeyboardFocus::KeyboardFocus(GtkWindow* window, Changed on_changed)
    : m_window(window), m_on_changed(std::move(on_changed)) {
    if (GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)))) {
        m_realize_signal = orvenko::glib::connect_signal(window, "realize", on_realize, this);
        m_unrealize_signal = orvenko::glib::connect_signal(
            window, "unrealize",
            +[](GtkWidget*, gpointer self) {
                orvenko::fatal::run_or_end({"callback", "window unrealized"},
                                           [self] { static_cast<KeyboardFocus*>(self)->stop_watching(); });
            },
            this);
        if (gtk_widget_get_realized(GTK_WIDGET(window))) watch_x_events();
    } else {
        m_active_signal = orvenko::glib::connect_signal(window, "notify::is-active", on_active_changed, this);
        m_unmap_signal = orvenko::glib::connect_signal(
            window, "unmap",
            +[](GtkWidget*, gpointer data) {
                orvenko::fatal::run_or_end({"callback", "window unmapped"}, [data] {
                    auto* self = static_cast<KeyboardFocus*>(data);
                    self->m_settling.reset();
                    self->set(false);
                });
            },
            this);
    }
}

KeyboardFocus::~KeyboardFocus() {
    m_realize_signal.disconnect();
    m_unrealize_signal.disconnect();
    m_active_signal.disconnect();
    m_unmap_signal.disconnect();
    m_settling.reset();
    forget_x_window();
}

void KeyboardFocus::on_realize(GtkWidget*, gpointer self) {
    orvenko::fatal::run_or_end({"callback", "window realized"},
                               [self] { static_cast<KeyboardFocus*>(self)->watch_x_events(); });
}

void KeyboardFocus::watch_x_events() {
    forget_x_window();
    m_filtered = gtk_widget_get_window(GTK_WIDGET(m_window));
    if (!m_filtered) return;
    m_xid = GDK_WINDOW_XID(m_filtered);
    gdk_window_add_filter(m_filtered, on_x_event, this);
}

void KeyboardFocus::stop_watching() {
    if (!m_filtered) return;
    forget_x_window();
    // A window that is no longer on the screen holds no focus.
    set(false);
}

void KeyboardFocus::forget_x_window() {
    if (!m_filtered) return;
    gdk_window_remove_filter(m_filtered, on_x_event, this);
    m_filtered = nullptr;
    m_xid = 0;
}

GdkFilterReturn KeyboardFocus::on_x_event(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    orvenko::fatal::run_or_end({"callback", "window focus event"}, [&] {
        auto* self = static_cast<KeyboardFocus*>(data);
        auto change = focus_change(*static_cast<const XEvent*>(xevent));
        // Events of GTK's focus child reach this filter too; the toplevel's own tell the whole story.
        if (change && change->window == self->m_xid && !caused_by_grab(change->mode) &&
            changes_the_toplevel(change->detail))
            self->set(change->in);
    });
    return GDK_FILTER_CONTINUE;
}

void KeyboardFocus::on_active_changed(GObject*, GParamSpec*, gpointer data) {
    orvenko::fatal::run_or_end({"callback", "window activity"}, [data] {
        auto* self = static_cast<KeyboardFocus*>(data);
        if (gtk_window_is_active(self->m_window)) {
            self->m_settling.reset();
            return self->set(true);
        }
        if (!self->m_settling) self->m_settling = orvenko::glib::SourceOwner(g_idle_add(on_activity_settled, self));
    });
}

gboolean KeyboardFocus::on_activity_settled(gpointer data) {
    orvenko::fatal::run_or_end({"callback", "window activity settled"}, [data] {
        auto* self = static_cast<KeyboardFocus*>(data);
        // The source ends with this call; its id is let go without removing it twice.
        (void)self->m_settling.release();
        self->set(gtk_window_is_active(self->m_window));
    });
    return G_SOURCE_REMOVE;
}

void KeyboardFocus::set(bool focused) {
    if (focused == m_focused) return;
    m_focused = focused;
    m_on_changed(focused);
}

}  // namespace shell::gtk
