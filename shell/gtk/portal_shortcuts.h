#pragma once
// Global shortcuts through the desktop portal (org.freedesktop.portal.GlobalShortcuts), for a
// display where the program cannot grab keys itself: a Wayland compositor hands keys only to the
// window that has the focus. The program tells the portal who it is (the desktop entry's id, so that
// the desktop names it and remembers the user's choice) and opens a session named after itself, with
// the shortcuts asked for by then. The desktop may ask the user to confirm them, so an outcome may
// come long after start-up; nothing waits for it.
//
// The portal is a process of the desktop's that can end, restart, come up after the program, close
// the session or let the user change the keys; the program watches its bus name and opens a new
// session with each new portal, and tells each shortcut's outcome again whenever it changes. UI
// thread.

#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "base/glib/ptr.h"
#include "shell/gtk/global_shortcuts.h"
#include "shell/gtk/portal_shortcut_list.h"

namespace shell::gtk {

class PortalShortcuts final : public GlobalShortcuts {
public:
    // `activations` outlives this object.
    PortalShortcuts(std::string app_id, UserActivations& activations);
    ~PortalShortcuts() override;
    PortalShortcuts(const PortalShortcuts&) = delete;
    PortalShortcuts& operator=(const PortalShortcuts&) = delete;

    // Shortcuts are taken until the first session is asked for, i.e. those asked for at start-up.
    void add(const ShortcutRequest& shortcut, ShortcutPressed on_press, ShortcutOutcome on_outcome) override;

private:
    struct Shortcut {
        ShortcutRequest request;
        ShortcutPressed on_press;
        ShortcutOutcome on_outcome;
        // What `on_outcome` was last told: empty for "bound as asked", else why not.
        std::optional<std::string> told;
        // Bound in the session of now, with whatever keys.
        bool bound = false;
    };
    // Where the try at a session with the portal of now stands.
    enum class Stage { Idle, Registering, Opening, Binding, Bound, Failed };

    static void on_bus(GObject*, GAsyncResult* result, gpointer self);
    static void on_portal_appeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer self);
    static void on_portal_vanished(GDBusConnection*, const gchar*, gpointer self);
    static void on_registered(GObject* bus, GAsyncResult* result, gpointer self);
    // The reply to a call that makes a request: its answer comes later, as the request's Response.
    static void on_request_made(GObject* bus, GAsyncResult* result, gpointer self);
    static void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                            GVariant* parameters, gpointer self);
    static void on_session_closed(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*,
                                  GVariant*, gpointer self);
    static void on_activated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                             GVariant* parameters, gpointer self);
    static void on_shortcuts_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                     GVariant* parameters, gpointer self);

    // Drops the try under way, and its session, and starts anew with whoever owns the portal's name.
    void start_try();
    // The same after a pause, so that a desktop that closes or refuses each new session at once is
    // not asked in a loop.
    void start_try_after_pause();
    void drop_session();
    void create_session();
    void session_answered(guint32 response, GVariant* results);
    // The shortcuts asked for, as CreateSession and BindShortcuts both take them.
    GVariant* asked_list() const;
    void bind();
    void bind_answered(guint32 response, GVariant* results);
    // Subscribes to the Response of the request that `token` names, before the call that makes it.
    void await_response(const std::string& token);
    void apply_triggers(const PortalTriggers& triggers);
    void fail_try(const std::string& reason);
    // The shortcuts that worked stop working, for `reason`.
    void lose_bound(const std::string& reason);
    void tell(Shortcut& shortcut, const orvenko::Result<void>& outcome);

    const std::string m_app_id;
    UserActivations& m_activations;
    std::vector<Shortcut> m_shortcuts;
    bool m_taking_shortcuts = true;
    orvenko::glib::GObjectPtr<GCancellable> m_life;
    orvenko::glib::GObjectPtr<GDBusConnection> m_bus;
    orvenko::glib::BusNameWatch m_watch;
    // The portal's unique name as the watch last saw it; empty while none is known.
    std::string m_owner;
    orvenko::glib::DBusSubscription m_activated;
    orvenko::glib::DBusSubscription m_changed;

    // The try under way: its calls end with its own cancellable, so that a try that a newer one
    // replaced hears no more answers.
    Stage m_stage = Stage::Idle;
    orvenko::glib::GObjectPtr<GCancellable> m_try;
    std::string m_session;
    orvenko::glib::DBusSubscription m_response;
    orvenko::glib::DBusSubscription m_closed;
    // A session is made without asking the user: past this its answer counts as never coming.
    orvenko::glib::SourceOwner m_session_deadline;
    orvenko::glib::SourceOwner m_retry;
    // Whether the session of this portal was asked for again after the portal opened none.
    bool m_session_asked_again = false;
};

}  // namespace shell::gtk
