#pragma once
// Whether a toplevel holds the keyboard focus, as the user sees it. GTK's "is-active" also drops
// while any program's key grab is active, a global shortcut's among them, because the X server
// reports the grab as the focus moving to the grabbing window: pressing the shortcut would look
// like leaving the window. On X11 this follows the server's focus events and skips those that a
// grab or its release causes; elsewhere it follows "is-active", where a loss counts only if it
// lasts past the events that came with it: a Wayland compositor that gains a keyboard (one plugged
// in, or a virtual one) tells the focused window that it left and came back, both at once. A window
// that hides loses the focus there and then: the compositor's word of it may come only after the
// window was shown again. UI thread.

#include <functional>

#include <gtk/gtk.h>

#include "base/glib/ptr.h"

namespace shell::gtk {

class KeyboardFocus {
public:
    using Changed = std::function<void(bool focused)>;

    // `window` must outlive this object; `on_changed` runs at each change.
    KeyboardFocus(GtkWindow* window, Changed on_changed);
    ~KeyboardFocus();
    KeyboardFocus(const KeyboardFocus&) = delete;
    KeyboardFocus& operator=(const KeyboardFocus&) = delete;

    bool focused() const { return m_focused; }

private:
    static void on_realize(GtkWidget*, gpointer self);
    static void on_active_changed(GObject*, GParamSpec*, gpointer self);
    static gboolean on_activity_settled(gpointer self);
    static GdkFilterReturn on_x_event(GdkXEvent* xevent, GdkEvent*, gpointer self);
    void watch_x_events();
    void stop_watching();
    void forget_x_window();
    void set(bool focused);

    GtkWindow* m_window;
    Changed m_on_changed;
    bool m_focused = false;
    // The X window whose events are filtered; none until realized, and never off X11.
    GdkWindow* m_filtered = nullptr;
    unsigned long m_xid = 0;
    orvenko::glib::SignalConnection m_realize_signal;
    orvenko::glib::SignalConnection m_unrealize_signal;
    orvenko::glib::SignalConnection m_active_signal;
    orvenko::glib::SignalConnection m_unmap_signal;
    // Looks at "is-active" again once the events at hand are handled.
    orvenko::glib::SourceOwner m_settling;
};

}  // namespace shell::gtk
