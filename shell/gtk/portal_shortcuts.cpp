#include "shell/gtk/portal_shortcuts.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/fatal.h"
#include "base/glib/dbus_call_timeout.h"
#include "base/glib/portal.h"
#include "base/log.h"
#include "shell/gtk/accelerator.h"

namespace shell::gtk {

namespace {

using orvenko::glib::DBusSubscription;
using orvenko::glib::GErrorPtr;
using orvenko::glib::GVariantPtr;
using orvenko::glib::kDbusCallTimeoutMs;
using orvenko::glib::kPortal;
using orvenko::glib::kPortalPath;
using orvenko::glib::SourceOwner;
using orvenko::glib::Unsubscribe;

constexpr const char* kGlobalShortcuts = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRegistry = "org.freedesktop.host.portal.Registry";
constexpr const char* kSession = "org.freedesktop.portal.Session";
constexpr guint kRetryPauseMs = 1000;

bool cancelled(const GError* error) { return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

bool not_answered(const GError* error) {
    return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT);
}

bool no_portal(const GError* error) {
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
}

bool no_such_interface(const GError* error) {
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT);
}

const std::string kNoPortal =
    "no desktop portal runs on the session bus (xdg-desktop-portal with this desktop's backend)";
const std::string kNoAnswer = "the desktop portal did not answer";
const std::string kNoGlobalShortcuts = "this desktop's portal offers no global shortcuts";
const std::string kStartUpOnly = "the desktop portal takes the program's shortcuts only at start-up";
const std::string kPortalEnded = "the desktop portal ended; it is bound again when the portal is back";
const std::string kSessionClosed = "the desktop closed the shortcut's session; it is asked for again";

// Why a call to the portal failed, in words a user can act on.
std::string call_failure(const GError* error) {
    if (no_portal(error)) return kNoPortal;
    if (not_answered(error)) return kNoAnswer;
    if (no_such_interface(error)) return kNoGlobalShortcuts;
    GErrorPtr copy(g_error_copy(error));
    g_dbus_error_strip_remote_error(copy.get());
    return fmt::format("the desktop portal refused: {}", copy->message);
}

// The session's token names the program: a desktop keeps the user's choice of keys under the
// program's id and this token, and a program outside a sandbox has no id of its own there. A token
// takes letters, digits and "_" only.
std::string session_token(std::string_view app_id) {
    std::string token(app_id);
    std::ranges::replace_if(
        token, [](char c) { return !g_ascii_isalnum(c) && c != '_'; }, '_');
    return token;
}

GVariant* request_options(const std::string& token) {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    return g_variant_builder_end(&options);
}

// The call's reply, or null with `error` set; a cancelled call, of an object or a try that may be
// gone, gives null and no error.
GVariantPtr finish(GObject* bus, GAsyncResult* result, GErrorPtr& error) {
    GError* raw = nullptr;
    GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &raw));
    if (raw && !cancelled(raw))
        error.reset(raw);
    else if (raw)
        g_error_free(raw);
    return reply;
}

}  // namespace

PortalShortcuts::PortalShortcuts(std::string app_id, UserActivations& activations)
    : m_app_id(std::move(app_id)), m_activations(activations), m_life(g_cancellable_new()) {}

PortalShortcuts::~PortalShortcuts() {
    // Every call still under way finishes as cancelled, and its callback leaves this object alone.
    g_cancellable_cancel(m_life.get());
    if (m_try) g_cancellable_cancel(m_try.get());
}

void PortalShortcuts::add(const ShortcutRequest& shortcut, ShortcutPressed on_press, ShortcutOutcome on_outcome) {
    if (!m_taking_shortcuts) return on_outcome(orvenko::fail(kStartUpOnly));
    if (m_shortcuts.empty()) g_bus_get(G_BUS_TYPE_SESSION, m_life.get(), on_bus, this);
    m_shortcuts.push_back({.request = shortcut,
                           .on_press = std::move(on_press),
                           .on_outcome = std::move(on_outcome),
                           .told = std::nullopt,
                           .bound = false});
}

void PortalShortcuts::on_bus(GObject*, GAsyncResult* result, gpointer data) {
    orvenko::fatal::run_or_end({"callback", "portal session bus"}, [&] {
        GError* raw = nullptr;
        GDBusConnection* bus = g_bus_get_finish(result, &raw);
        GErrorPtr error(raw);
        if (cancelled(raw)) return;
        auto* self = static_cast<PortalShortcuts*>(data);
        self->m_taking_shortcuts = false;
        if (!bus) return self->fail_try(fmt::format("no session bus: {}", error->message));
        self->m_bus.reset(bus);
        // The session is the signals' first argument, an object path, which a bus matches only as a
        // prefix: the handlers compare it whole.
        self->m_activated = DBusSubscription(
            g_dbus_connection_signal_subscribe(bus, kPortal, kGlobalShortcuts, "Activated", kPortalPath, nullptr,
                                               G_DBUS_SIGNAL_FLAGS_NONE, on_activated, self, nullptr),
            Unsubscribe{orvenko::glib::retain(bus)});
        self->m_changed = DBusSubscription(
            g_dbus_connection_signal_subscribe(bus, kPortal, kGlobalShortcuts, "ShortcutsChanged", kPortalPath, nullptr,
                                               G_DBUS_SIGNAL_FLAGS_NONE, on_shortcuts_changed, self, nullptr),
            Unsubscribe{orvenko::glib::retain(bus)});
        // The watch does not start the portal: the first try's call does, where the bus can start
        // it, and the watch tells when a portal comes, goes or is replaced.
        self->m_watch = orvenko::glib::BusNameWatch(g_bus_watch_name_on_connection(
            bus, kPortal, G_BUS_NAME_WATCHER_FLAGS_NONE, on_portal_appeared, on_portal_vanished, self, nullptr));
        self->start_try();
    });
}

void PortalShortcuts::on_portal_appeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
    orvenko::fatal::run_or_end({"callback", "portal appeared"}, [&] {
        auto* self = static_cast<PortalShortcuts*>(data);
        if (self->m_owner == owner) return;
        // The first owner seen is the one that the try under way reaches (or that the bus is starting
        // for it); any later one is a new portal, which knows nothing of the old one's session.
        const bool reached_by_try =
            self->m_owner.empty() && self->m_stage != Stage::Idle && self->m_stage != Stage::Failed;
        self->m_owner = owner;
        if (reached_by_try) return;
        self->m_session_asked_again = false;
        self->start_try();
    });
}

void PortalShortcuts::on_portal_vanished(GDBusConnection*, const gchar*, gpointer data) {
    orvenko::fatal::run_or_end({"callback", "portal vanished"}, [&] {
        auto* self = static_cast<PortalShortcuts*>(data);
        // Before any owner was seen: the try's own call tells whether the bus can start a portal.
        if (self->m_owner.empty()) return;
        self->m_owner.clear();
        self->drop_session();
        self->m_stage = Stage::Idle;
        self->lose_bound(kPortalEnded);
    });
}

void PortalShortcuts::drop_session() {
    if (m_try) g_cancellable_cancel(m_try.get());
    m_try.reset();
    m_response.reset();
    m_closed.reset();
    m_session_deadline.reset();
    m_retry.reset();
    m_session.clear();
}

void PortalShortcuts::start_try() {
    drop_session();
    for (auto& shortcut : m_shortcuts) shortcut.bound = false;
    m_try.reset(g_cancellable_new());
    m_stage = Stage::Registering;
    // A portal that knows programs outside a sandbox only by what they register must hear the id
    // before any other call of this connection. An older portal, or one of a sandbox, has no such
    // registry, and works out the id itself. A portal that registered the connection before, and
    // restarted, takes it again.
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_dbus_connection_call(m_bus.get(), kPortal, kPortalPath, kRegistry, "Register",
                           g_variant_new("(sa{sv})", m_app_id.c_str(), &options), nullptr, G_DBUS_CALL_FLAGS_NONE,
                           kDbusCallTimeoutMs, m_try.get(), on_registered, this);
}

void PortalShortcuts::on_registered(GObject* bus, GAsyncResult* result, gpointer data) {
    orvenko::fatal::run_or_end({"callback", "portal registry"}, [&] {
        GErrorPtr error;
        auto reply = finish(bus, result, error);
        if (!reply && !error) return;
        auto* self = static_cast<PortalShortcuts*>(data);
        if (error && (no_portal(error.get()) || not_answered(error.get())))
            return self->fail_try(call_failure(error.get()));
        self->create_session();
    });
}

void PortalShortcuts::await_response(const std::string& token) {
    const auto path = orvenko::glib::portal_object_path(m_bus.get(), "request", token);
    m_response = DBusSubscription(
        g_dbus_connection_signal_subscribe(m_bus.get(), kPortal, orvenko::glib::kPortalRequest, "Response",
                                           path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_response, this, nullptr),
        Unsubscribe{orvenko::glib::retain(m_bus.get())});
}

void PortalShortcuts::create_session() {
    m_stage = Stage::Opening;
    const auto token = orvenko::glib::portal_token("shortcuts_session");
    const auto session = session_token(m_app_id);
    await_response(token);
    m_session_deadline = SourceOwner(g_timeout_add(
        kDbusCallTimeoutMs,
        +[](gpointer data) -> gboolean {
            orvenko::fatal::run_or_end({"callback", "portal session deadline"}, [data] {
                auto* self = static_cast<PortalShortcuts*>(data);
                (void)self->m_session_deadline.release();
                self->m_response.reset();
                self->fail_try(kNoAnswer);
            });
            return G_SOURCE_REMOVE;
        },
        this));
    // Some desktops take a session's shortcuts only from here, and answer with what they bound;
    // others bind only what BindShortcuts asks.
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(session.c_str()));
    g_variant_builder_add(&options, "{sv}", "shortcuts", asked_list());
    g_dbus_connection_call(m_bus.get(), kPortal, kPortalPath, kGlobalShortcuts, "CreateSession",
                           g_variant_new("(a{sv})", &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
                           kDbusCallTimeoutMs, m_try.get(), on_request_made, this);
}

void PortalShortcuts::on_request_made(GObject* bus, GAsyncResult* result, gpointer data) {
    orvenko::fatal::run_or_end({"callback", "portal request"}, [&] {
        GErrorPtr error;
        auto reply = finish(bus, result, error);
        if (!error) return;  // the answer comes as the request's Response
        auto* self = static_cast<PortalShortcuts*>(data);
        self->m_session_deadline.reset();
        self->m_response.reset();
        self->fail_try(call_failure(error.get()));
    });
}

void PortalShortcuts::on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                  GVariant* parameters, gpointer data) {
    orvenko::fatal::run_or_end({"callback", "portal response"}, [&] {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
        auto* self = static_cast<PortalShortcuts*>(data);
        guint32 response = 0;
        GVariant* raw_results = nullptr;
        g_variant_get(parameters, "(u@a{sv})", &response, &raw_results);
        GVariantPtr results(raw_results);
        // One answer per request: the subscription goes before what the answer starts.
        self->m_response.reset();
        if (self->m_stage == Stage::Opening)
            self->session_answered(response, results.get());
        else if (self->m_stage == Stage::Binding)
            self->bind_answered(response, results.get());
    });
}

void PortalShortcuts::session_answered(guint32 response, GVariant* results) {
    m_session_deadline.reset();
    const char* session = nullptr;
    if (response == orvenko::glib::kPortalResponseSuccess &&
        !g_variant_lookup(results, "session_handle", "&s", &session))
        g_variant_lookup(results, "session_handle", "&o", &session);
    if (!session || !g_variant_is_object_path(session)) {
        // A desktop's backend can outlive a restart of the portal and hold the session of the portal
        // before under the same name, until the portal closes the one it failed to open (KDE's
        // backend of Plasma 5.27 does): the session is asked for once more.
        if (!std::exchange(m_session_asked_again, true)) return start_try_after_pause();
        return fail_try(
            fmt::format("the desktop portal opened no session for global shortcuts (response {})", response));
    }
    m_session_asked_again = false;
    m_session = session;
    m_closed =
        DBusSubscription(g_dbus_connection_signal_subscribe(m_bus.get(), kPortal, kSession, "Closed", session, nullptr,
                                                            G_DBUS_SIGNAL_FLAGS_NONE, on_session_closed, this, nullptr),
                         Unsubscribe{orvenko::glib::retain(m_bus.get())});
    // A desktop that bound the shortcuts with the session has nothing left to ask; asked again, it may
    // open its shortcut settings at every start of the program.
    GVariantPtr listed{g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"))};
    const auto triggers = read_portal_triggers(listed.get());
    const bool all_bound = std::ranges::all_of(
        m_shortcuts, [&](const Shortcut& shortcut) { return triggers.contains(shortcut.request.id); });
    if (listed && all_bound) {
        m_stage = Stage::Bound;
        return apply_triggers(triggers);
    }
    bind();
}

GVariant* PortalShortcuts::asked_list() const {
    std::vector<ShortcutRequest> requests;
    for (const auto& shortcut : m_shortcuts) requests.push_back(shortcut.request);
    return portal_shortcut_list(requests);
}

void PortalShortcuts::bind() {
    m_stage = Stage::Binding;
    const auto token = orvenko::glib::portal_token("shortcuts_bind");
    await_response(token);
    // No time-out for the answer: the desktop may ask the user, who takes what time they take.
    g_dbus_connection_call(
        m_bus.get(), kPortal, kPortalPath, kGlobalShortcuts, "BindShortcuts",
        g_variant_new("(o@a(sa{sv})s@a{sv})", m_session.c_str(), asked_list(), "", request_options(token)),
        G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kDbusCallTimeoutMs, m_try.get(), on_request_made, this);
}

void PortalShortcuts::bind_answered(guint32 response, GVariant* results) {
    if (response != orvenko::glib::kPortalResponseSuccess)
        return fail_try(response == orvenko::glib::kPortalResponseCancelled
                            ? "the user declined it"
                            : fmt::format("the desktop declined it (response {})", response));
    m_stage = Stage::Bound;
    GVariantPtr bound{g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"))};
    apply_triggers(read_portal_triggers(bound.get()));
}

void PortalShortcuts::apply_triggers(const PortalTriggers& triggers) {
    for (auto& shortcut : m_shortcuts) {
        const auto trigger = triggers.find(shortcut.request.id);
        shortcut.bound = trigger != triggers.end();
        // The user's own choice of keys counts; the shortcut works with whatever the desktop bound.
        if (!shortcut.bound)
            tell(shortcut, orvenko::fail("the desktop did not bind it"));
        else if (trigger->second.empty())
            tell(shortcut, orvenko::fail("the desktop bound no keys to it; choose them in its keyboard settings"));
        else if (!same_trigger(shortcut.request.accelerator, trigger->second))
            tell(shortcut, orvenko::fail(fmt::format("the desktop bound it to {} instead", trigger->second)));
        else
            tell(shortcut, {});
    }
}

void PortalShortcuts::on_session_closed(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*,
                                        GVariant*, gpointer data) {
    orvenko::fatal::run_or_end({"callback", "portal session closed"}, [&] {
        auto* self = static_cast<PortalShortcuts*>(data);
        if (self->m_session != path) return;
        self->lose_bound(kSessionClosed);
        self->start_try_after_pause();
    });
}

void PortalShortcuts::start_try_after_pause() {
    drop_session();
    m_stage = Stage::Idle;
    m_retry = SourceOwner(g_timeout_add(
        kRetryPauseMs,
        +[](gpointer data) -> gboolean {
            orvenko::fatal::run_or_end({"callback", "portal session again"}, [data] {
                auto* self = static_cast<PortalShortcuts*>(data);
                (void)self->m_retry.release();
                self->start_try();
            });
            return G_SOURCE_REMOVE;
        },
        this));
}

void PortalShortcuts::on_shortcuts_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                           GVariant* parameters, gpointer data) {
    orvenko::fatal::run_or_end({"callback", "portal shortcuts changed"}, [&] {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oa(sa{sv}))"))) return;
        auto* self = static_cast<PortalShortcuts*>(data);
        const char* session = nullptr;
        GVariant* raw_list = nullptr;
        g_variant_get(parameters, "(&o@a(sa{sv}))", &session, &raw_list);
        GVariantPtr list(raw_list);
        if (self->m_stage != Stage::Bound || self->m_session != session) return;
        self->apply_triggers(read_portal_triggers(list.get()));
    });
}

void PortalShortcuts::on_activated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                   GVariant* parameters, gpointer data) {
    orvenko::fatal::run_or_end({"callback", "global shortcut"}, [&] {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
        auto* self = static_cast<PortalShortcuts*>(data);
        const char* session = nullptr;
        const char* id = nullptr;
        guint64 timestamp = 0;
        GVariant* raw_options = nullptr;
        g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, &timestamp, &raw_options);
        GVariantPtr options(raw_options);
        if (self->m_session.empty() || self->m_session != session) return;
        auto shortcut = std::ranges::find_if(
            self->m_shortcuts, [&](const Shortcut& shortcut) { return shortcut.bound && shortcut.request.id == id; });
        if (shortcut == self->m_shortcuts.end()) return;
        UserActivation act{.token = {}, .timestamp = static_cast<std::uint32_t>(timestamp)};
        // Without a token the window is presented with the event's time.
        const char* token = nullptr;
        if (g_variant_lookup(options.get(), "activation_token", "&s", &token) && usable_activation_token(token))
            act.token = token;
        orvenko::log::target(orvenko::log::kCoreTarget).debug("shortcut pressed: {}", shortcut->request.id);
        const auto scope = self->m_activations.during(std::move(act));
        // The handler may reach this object again; a copy outlives whatever it does to the list.
        auto on_press = shortcut->on_press;
        on_press();
    });
}

void PortalShortcuts::fail_try(const std::string& reason) {
    m_stage = Stage::Failed;
    for (auto& shortcut : m_shortcuts) {
        shortcut.bound = false;
        tell(shortcut, orvenko::fail(reason));
    }
}

void PortalShortcuts::lose_bound(const std::string& reason) {
    for (auto& shortcut : m_shortcuts)
        if (std::exchange(shortcut.bound, false)) tell(shortcut, orvenko::fail(reason));
}

void PortalShortcuts::tell(Shortcut& shortcut, const orvenko::Result<void>& outcome) {
    std::string said = outcome ? std::string() : outcome.error().message;
    if (shortcut.told == said) return;
    shortcut.told = std::move(said);
    shortcut.on_outcome(outcome);
}

}  // namespace shell::gtk
