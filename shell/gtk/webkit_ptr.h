#pragma once
// Owners for the GTK and WebKit objects that are not plain GObjects.

#include <memory>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "base/glib/ptr.h"

namespace shell::gtk {

using orvenko::glib::adopt;
using orvenko::glib::FreeWith;
using orvenko::glib::GObjectPtr;
using orvenko::glib::retain;

using ScriptReplyPtr = std::unique_ptr<WebKitScriptMessageReply, FreeWith<webkit_script_message_reply_unref>>;
using UserScriptPtr = std::unique_ptr<WebKitUserScript, FreeWith<webkit_user_script_unref>>;
using ApplicationInfoPtr = std::unique_ptr<WebKitApplicationInfo, FreeWith<webkit_application_info_unref>>;

// A toplevel window: GTK's own list holds it until it is destroyed, so the owner destroys it and then
// drops the reference it took to keep the object valid meanwhile.
struct DestroyToplevel {
    void operator()(GtkWindow* window) const {
        if (!window) return;
        gtk_widget_destroy(GTK_WIDGET(window));
        g_object_unref(window);
    }
};
using ToplevelPtr = std::unique_ptr<GtkWindow, DestroyToplevel>;

inline ToplevelPtr new_toplevel() { return ToplevelPtr(GTK_WINDOW(g_object_ref(gtk_window_new(GTK_WINDOW_TOPLEVEL)))); }

}  // namespace shell::gtk
