#pragma once
// Global shortcuts through the desktop portal (org.freedesktop.portal.GlobalShortcuts), for a
// display where the program cannot grab keys itself: a Wayland compositor hands keys only to the
// window that has the focus. At the first shortcut asked for, the program tells the portal who it
// is (the desktop entry's id, so that the desktop names it and remembers the user's choice) and
// opens one session for the rest of its life; the shortcuts asked for by then are bound together
// once the session is open. The desktop may ask the user to confirm them, so an outcome may come
// long after start-up; nothing waits for it. UI thread.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "base/glib_ptr.h"
#include "shell/gtk/user_activation.h"
#include "shell/shortcut.h"

namespace shell::gtk {

class PortalShortcuts {
public:
    // `activations` outlives this object.
    PortalShortcuts(std::string app_id, UserActivations& activations);
    ~PortalShortcuts();
    PortalShortcuts(const PortalShortcuts&) = delete;
    PortalShortcuts& operator=(const PortalShortcuts&) = delete;

    // `on_press` runs at each activation the portal reports.
    void add(const ShortcutRequest& shortcut, ShortcutPressed on_press, ShortcutOutcome on_outcome);

private:
    struct Asked {
        ShortcutRequest request;
        ShortcutPressed on_press;
        ShortcutOutcome on_outcome;
    };
    enum class Stage { Idle, Opening, Binding, Bound, Failed };

    static void on_bus(GObject*, GAsyncResult* result, gpointer self);
    static void on_registered(GObject* bus, GAsyncResult* result, gpointer self);
    // The reply to a call that makes a request: its answer comes later, as the request's Response.
    static void on_request_made(GObject* bus, GAsyncResult* result, gpointer self);
    static void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                            GVariant* parameters, gpointer self);
    static void on_activated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                             GVariant* parameters, gpointer self);

    void create_session();
    void session_answered(guint32 response, GVariant* results);
    void bind();
    void bind_answered(guint32 response, GVariant* results);
    // Subscribes to the Response of the request that `token` names, before the call that makes it.
    void await_response(const std::string& token);
    void fail_all(const std::string& reason);

    std::string m_app_id;
    UserActivations& m_activations;
    Stage m_stage = Stage::Idle;
    // Why the portal gives no shortcuts, once that is known.
    std::string m_failure;
    orvenko::glib::GObjectPtr<GCancellable> m_cancel;
    orvenko::glib::GObjectPtr<GDBusConnection> m_bus;
    std::string m_session;
    // Asked for, and not yet answered.
    std::vector<Asked> m_asked;
    // Bound, by id.
    std::map<std::string, ShortcutPressed, std::less<>> m_bound;
    orvenko::glib::DBusSubscription m_response;
    orvenko::glib::DBusSubscription m_activated;
    // A session is made without asking the user: past this its answer counts as never coming.
    orvenko::glib::SourceOwner m_session_deadline;
};

}  // namespace shell::gtk
