#include "shell/gtk/portal_shortcuts.h"

#include <fmt/format.h>

#include "base/dbus_call_timeout.h"
#include "base/fatal.h"
#include "base/glib_portal.h"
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
using orvenko::glib::Unsubscribe;

constexpr const char* kGlobalShortcuts = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRegistry = "org.freedesktop.host.portal.Registry";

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

// Why a call to the portal failed, in words a user can act on.
std::string call_failure(const GError* error) {
    if (no_portal(error)) return kNoPortal;
    if (not_answered(error)) return kNoAnswer;
    if (no_such_interface(error)) return kNoGlobalShortcuts;
    GErrorPtr copy(g_error_copy(error));
    g_dbus_error_strip_remote_error(copy.get());
    return fmt::format("the desktop portal refused: {}", copy->message);
}

GVariant* options_with_token(const std::string& token, const char* session_token = nullptr) {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    if (session_token)
        g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(session_token));
    return g_variant_builder_end(&options);
}

// The call's reply, or null with `error` set; a cancelled call, of an object that may be gone, gives
// null and no error.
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
    : m_app_id(std::move(app_id)), m_activations(activations), m_cancel(g_cancellable_new()) {}

PortalShortcuts::~PortalShortcuts() {
    // Every call still under way finishes as cancelled, and its callback leaves this object alone.
    g_cancellable_cancel(m_cancel.get());
}

void PortalShortcuts::add(const ShortcutRequest& shortcut, ShortcutPressed on_press, ShortcutOutcome on_outcome) {
    switch (m_stage) {
    case Stage::Bound:
    case Stage::Binding:
        return on_outcome(orvenko::fail("the desktop portal takes the program's shortcuts only at start-up"));
    case Stage::Failed: return on_outcome(orvenko::fail(m_failure));
    case Stage::Idle:
        m_stage = Stage::Opening;
        g_bus_get(G_BUS_TYPE_SESSION, m_cancel.get(), on_bus, this);
        [[fallthrough]];
    case Stage::Opening: m_asked.push_back({shortcut, std::move(on_press), std::move(on_outcome)});
    }
}

void PortalShortcuts::on_bus(GObject*, GAsyncResult* result, gpointer data) {
    orvenko::fatal::run_or_end({"callback", "portal session bus"}, [&] {
        GError* raw = nullptr;
        GDBusConnection* bus = g_bus_get_finish(result, &raw);
        GErrorPtr error(raw);
        if (cancelled(raw)) return;
        auto* self = static_cast<PortalShortcuts*>(data);
        if (!bus) return self->fail_all(fmt::format("no session bus: {}", error->message));
        self->m_bus.reset(bus);
        // A portal that knows programs outside a sandbox only by what they register must hear the
        // id before any other call of this connection. An older portal, or one of a sandbox, has no
        // such registry, and works out the id itself.
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_dbus_connection_call(bus, kPortal, kPortalPath, kRegistry, "Register",
                               g_variant_new("(sa{sv})", self->m_app_id.c_str(), &options), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, kDbusCallTimeoutMs, self->m_cancel.get(), on_registered, self);
    });
}

void PortalShortcuts::on_registered(GObject* bus, GAsyncResult* result, gpointer data) {
    orvenko::fatal::run_or_end({"callback", "portal registry"}, [&] {
        GErrorPtr error;
        auto reply = finish(bus, result, error);
        if (!reply && !error) return;
        auto* self = static_cast<PortalShortcuts*>(data);
        if (error && (no_portal(error.get()) || not_answered(error.get())))
            return self->fail_all(call_failure(error.get()));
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
    const auto token = orvenko::glib::portal_token("shortcuts_session");
    const auto session_token = orvenko::glib::portal_token("shortcuts");
    await_response(token);
    m_session_deadline = orvenko::glib::SourceOwner(g_timeout_add(
        kDbusCallTimeoutMs,
        +[](gpointer data) -> gboolean {
            orvenko::fatal::run_or_end({"callback", "portal session deadline"}, [data] {
                auto* self = static_cast<PortalShortcuts*>(data);
                (void)self->m_session_deadline.release();
                self->m_response.reset();
                self->fail_all(kNoAnswer);
            });
            return G_SOURCE_REMOVE;
        },
        this));
    g_dbus_connection_call(m_bus.get(), kPortal, kPortalPath, kGlobalShortcuts, "CreateSession",
                           g_variant_new("(@a{sv})", options_with_token(token, session_token.c_str())),
                           G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kDbusCallTimeoutMs, m_cancel.get(),
                           on_request_made, this);
}

void PortalShortcuts::on_request_made(GObject* bus, GAsyncResult* result, gpointer data) {
    orvenko::fatal::run_or_end({"callback", "portal request"}, [&] {
        GErrorPtr error;
        auto reply = finish(bus, result, error);
        if (!error) return;  // the answer comes as the request's Response
        auto* self = static_cast<PortalShortcuts*>(data);
        self->m_session_deadline.reset();
        self->m_response.reset();
        self->fail_all(call_failure(error.get()));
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
    if (!session || !g_variant_is_object_path(session))
        return fail_all(
            fmt::format("the desktop portal opened no session for global shortcuts (response {})", response));
    m_session = session;
    m_activated = DBusSubscription(
        // The session is the signal's first argument, an object path, which a bus matches only as
        // a prefix: on_activated compares it whole.
        g_dbus_connection_signal_subscribe(m_bus.get(), kPortal, kGlobalShortcuts, "Activated", kPortalPath, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, on_activated, this, nullptr),
        Unsubscribe{orvenko::glib::retain(m_bus.get())});
    bind();
}

void PortalShortcuts::bind() {
    m_stage = Stage::Binding;
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    for (const auto& asked : m_asked) {
        GVariantBuilder details;
        g_variant_builder_init(&details, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&details, "{sv}", "description", g_variant_new_string(asked.request.description.c_str()));
        if (auto trigger = xdg_trigger(asked.request.accelerator))
            g_variant_builder_add(&details, "{sv}", "preferred_trigger", g_variant_new_string(trigger->c_str()));
        g_variant_builder_add(&shortcuts, "(sa{sv})", asked.request.id.c_str(), &details);
    }
    const auto token = orvenko::glib::portal_token("shortcuts_bind");
    await_response(token);
    // No time-out: the desktop may ask the user, who takes what time they take.
    g_dbus_connection_call(
        m_bus.get(), kPortal, kPortalPath, kGlobalShortcuts, "BindShortcuts",
        g_variant_new("(oa(sa{sv})s@a{sv})", m_session.c_str(), &shortcuts, "", options_with_token(token)),
        G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kDbusCallTimeoutMs, m_cancel.get(), on_request_made, this);
}

void PortalShortcuts::bind_answered(guint32 response, GVariant* results) {
    if (response != orvenko::glib::kPortalResponseSuccess)
        return fail_all(response == orvenko::glib::kPortalResponseCancelled
                            ? "the user declined it"
                            : fmt::format("the desktop declined it (response {})", response));
    // What the desktop bound, by id: the trigger as it describes it to the user.
    std::map<std::string, std::string, std::less<>> triggers;
    if (GVariantPtr bound{g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"))}) {
        GVariantIter iter;
        g_variant_iter_init(&iter, bound.get());
        const char* id = nullptr;
        GVariant* details = nullptr;
        while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &details)) {
            GVariantPtr owned(details);
            const char* trigger = "";
            g_variant_lookup(details, "trigger_description", "&s", &trigger);
            triggers.emplace(id, trigger);
        }
    }
    m_stage = Stage::Bound;
    for (auto& asked : std::exchange(m_asked, {})) {
        const auto trigger = triggers.find(asked.request.id);
        if (trigger == triggers.end()) {
            asked.on_outcome(orvenko::fail("the desktop did not bind it"));
            continue;
        }
        // The user's own choice of keys counts; the shortcut works with whatever the desktop bound.
        m_bound.emplace(asked.request.id, std::move(asked.on_press));
        if (trigger->second.empty())
            asked.on_outcome(orvenko::fail("the desktop bound no keys to it; choose them in its keyboard settings"));
        else if (!same_trigger(asked.request.accelerator, trigger->second))
            asked.on_outcome(orvenko::fail(fmt::format("the desktop bound it to {} instead", trigger->second)));
        else
            asked.on_outcome({});
    }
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
        auto bound = self->m_bound.find(id);
        if (self->m_session != session || bound == self->m_bound.end()) return;
        UserActivation act{.token = {}, .timestamp = static_cast<std::uint32_t>(timestamp)};
        const char* token = nullptr;
        if (g_variant_lookup(options.get(), "activation_token", "&s", &token)) act.token = token;
        orvenko::log::target(orvenko::log::kCoreTarget).debug("shortcut pressed: {}", id);
        const auto scope = self->m_activations.during(std::move(act));
        bound->second();
    });
}

void PortalShortcuts::fail_all(const std::string& reason) {
    m_stage = Stage::Failed;
    m_failure = reason;
    for (auto& asked : std::exchange(m_asked, {})) asked.on_outcome(orvenko::fail(reason));
}

}  // namespace shell::gtk
