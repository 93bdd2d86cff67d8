#pragma once
// Key presses that GTK drops because a web view's window is hidden, handed to the view itself.
//
// WebKitGTK for GTK 3 sends each key event to the page, sends a press that the page leaves
// unhandled back through GTK for the window's own key bindings, and takes the next key event that
// reaches the view for that one. If the window was hidden meanwhile (the page's Escape hid it; the
// global shortcut hid it while its Ctrl and Shift were still with the page), GTK drops the press
// before any handler sees it, WebKit goes on waiting for it, and the first key typed after the next
// show goes to GTK in its place, never to the page. A key snooper is the one hook GTK 3 runs before
// that drop. Releases are left to GTK: it delivers them to a hidden window's focus widget as to a
// shown one's, since widgets clean up on them, and WebKit never sends one back. WebKitGTK for
// GTK 4 queues the events it sends back instead: this goes with a move to GTK 4. UI thread.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace shell::gtk {

class HiddenWindowKeys {
public:
    // `view` must outlive this object.
    explicit HiddenWindowKeys(WebKitWebView* view);
    ~HiddenWindowKeys();
    HiddenWindowKeys(const HiddenWindowKeys&) = delete;
    HiddenWindowKeys& operator=(const HiddenWindowKeys&) = delete;

private:
    static gint on_key(GtkWidget* grab_widget, GdkEventKey* event, gpointer self);

    WebKitWebView* m_view;
    guint m_snooper = 0;
};

}  // namespace shell::gtk
