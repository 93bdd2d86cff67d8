/*
 * Each call the BusService receives goes to answer(), which logs the method name. Then, by
 * m_answer, it keeps the call unanswered, fails it as an unknown method, or handles Register,
 * CreateSession or BindShortcuts. A CreateSession may be held until hold_sessions(false). Session
 * and bind calls go through bound_list, which records what was asked and builds the bound list.
 * respond() then returns the request path and emits Response from it. The last session's path is
 * kept in m_session, so activate, change_trigger and close_session address that session. Every
 * recorded list is shared under m_mutex.
 */
#include "recording_shortcuts_portal.h"

#include <cstdint>
#include <utility>

namespace test_support {

namespace {

constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kGlobalShortcuts = "org.freedesktop.portal.GlobalShortcuts";

constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="BindShortcuts">
      <arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/>
    </signal>
    <signal name="ShortcutsChanged"><arg type="o"/><arg type="a(sa{sv})"/></signal>
  </interface>
  <interface name="org.freedesktop.host.portal.Registry">
    <method name="Register"><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/></method>
  </interface>
</node>)xml";

// Where the portal puts a request's or a session's object for the caller.
std::string object_path(GDBusMethodInvocation* invocation, const char* kind, const std::string& token) {
    // The caller's unique name loses its first character and has its dots turned into underscores.
    // For a sender ":1.42" with token "t1" and kind "request", the result is
    // /org/freedesktop/portal/desktop/request/1_42/t1.
    std::string sender = g_dbus_method_invocation_get_sender(invocation) + 1;
    for (char& c : sender)
        if (c == '.') c = '_';
    return std::string(kPath) + "/" + kind + "/" + sender + "/" + token;
}

// An absent key leaves the value as "", so the result is empty. The borrowed string is copied
// before the caller can unref `options`.
std::string option(GVariant* options, const char* name) {
    const char* value = "";
    g_variant_lookup(options, name, "&s", &value);
    return value;
}

}  // namespace

RecordingShortcutsPortal::RecordingShortcutsPortal(Answer how)
    : m_answer(how),
      m_service("org.freedesktop.portal.Desktop", kPath, kIntrospection,
                BusService::InvocationHandler(
                    [this](const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
                        answer(method, parameters, invocation);
                    })) {}

// Returns a copy taken under the lock, so the test can read while the bus thread appends.
std::vector<std::string> RecordingShortcutsPortal::calls() {
    std::scoped_lock lock(m_mutex);
    return m_calls;
}

std::vector<std::string> RecordingShortcutsPortal::registered_app_ids() {
    std::scoped_lock lock(m_mutex);
    return m_app_ids;
}

std::vector<RecordingShortcutsPortal::Shortcut> RecordingShortcutsPortal::bind_requests() {
    std::scoped_lock lock(m_mutex);
    return m_bind_requests;
}

std::vector<RecordingShortcutsPortal::Shortcut> RecordingShortcutsPortal::session_requests() {
    std::scoped_lock lock(m_mutex);
    return m_session_requests;
}

std::vector<std::string> RecordingShortcutsPortal::session_tokens() {
    std::scoped_lock lock(m_mutex);
    return m_session_tokens;
}

// The path is copied under the lock and the signal is sent outside it. Closed carries an empty
// details dictionary.
void RecordingShortcutsPortal::close_session() {
    std::string session;
    {
        std::scoped_lock lock(m_mutex);
        session = m_session;
    }
    GVariantBuilder details;
    g_variant_builder_init(&details, G_VARIANT_TYPE_VARDICT);
    m_service.emit_from(session, "org.freedesktop.portal.Session", "Closed",
                        g_variant_new("(@a{sv})", g_variant_builder_end(&details)));
}

// Turning holding off takes the held calls out under the lock, then answers them in order on this
// thread. The lock is not held then, because create_session locks m_mutex itself. Since the vector
// is emptied, m_held's destructor does not unref these calls a second time.
void RecordingShortcutsPortal::hold_sessions(bool hold) {
    std::vector<GDBusMethodInvocation*> held;
    {
        std::scoped_lock lock(m_mutex);
        m_hold_sessions = hold;
        if (!hold) held = std::exchange(m_held.calls, {});
    }
    for (auto* call : held) {
        create_session(g_dbus_method_invocation_get_parameters(call), call);
        // Drops the reference taken when the call was held.
        g_object_unref(call);
    }
}

void RecordingShortcutsPortal::change_trigger(const std::string& id, const std::string& trigger) {
    std::string session;
    {
        std::scoped_lock lock(m_mutex);
        session = m_session;
    }
    GVariantBuilder details;
    g_variant_builder_init(&details, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&details, "{sv}", "trigger_description", g_variant_new_string(trigger.c_str()));
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    g_variant_builder_add(&list, "(s@a{sv})", id.c_str(), g_variant_builder_end(&details));
    // ShortcutsChanged names the session in its first argument, with one entry mapping `id` to its
    // new trigger_description.
    m_service.emit("ShortcutsChanged", g_variant_new("(o@a(sa{sv}))", session.c_str(), g_variant_builder_end(&list)));
}

void RecordingShortcutsPortal::activate(const std::string& id, const std::string& token) {
    std::string session;
    {
        std::scoped_lock lock(m_mutex);
        session = m_session;
    }
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    if (!token.empty())
        g_variant_builder_add(&options, "{sv}", "activation_token", g_variant_new_string(token.c_str()));
    // g_get_monotonic_time is in microseconds, so 5,000,000 becomes a timestamp of 5000 ms.
    const auto now_ms = static_cast<guint64>(g_get_monotonic_time() / 1000);
    m_service.emit("Activated",
                   g_variant_new("(ost@a{sv})", session.c_str(), id.c_str(), now_ms, g_variant_builder_end(&options)));
}

void RecordingShortcutsPortal::answer(const std::string& method, GVariant* parameters,
                                      GDBusMethodInvocation* invocation) {
    {
        std::scoped_lock lock(m_mutex);
        m_calls.push_back(method);
        // A stuck portal still logs the method first, then keeps a reference to the invocation and
        // never replies. m_unanswered's destructor drops the references when the portal goes.
        if (m_answer == Answer::NeverAnswers) {
            m_unanswered.calls.push_back(static_cast<GDBusMethodInvocation*>(g_object_ref(invocation)));
            return;
        }
    }
    // Every method, Register included, is logged and then fails as if the interface did not exist.
    if (m_answer == Answer::HasNoGlobalShortcuts)
        return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                                     "No such interface on object at path %s", kPath);
    if (method == "Register") {
        const char* app_id = nullptr;
        // The options dictionary is skipped. The borrowed app id is copied before the reply.
        g_variant_get(parameters, "(&s@a{sv})", &app_id, nullptr);
        {
            std::scoped_lock lock(m_mutex);
            m_app_ids.emplace_back(app_id);
        }
        return g_dbus_method_invocation_return_value(invocation, nullptr);
    }
    if (method == "CreateSession") {
        {
            std::scoped_lock lock(m_mutex);
            // The flag is checked and the call is queued under the same lock that hold_sessions
            // uses. A call is therefore either answered now or held and later replayed, and none
            // is lost.
            if (m_hold_sessions) {
                m_held.calls.push_back(static_cast<GDBusMethodInvocation*>(g_object_ref(invocation)));
                return;
            }
        }
        return create_session(parameters, invocation);
    }
    // Only BindShortcuts is left among the interface's methods.
    bind_shortcuts(parameters, invocation);
}

void RecordingShortcutsPortal::create_session(GVariant* parameters, GDBusMethodInvocation* invocation) {
    GVariant* options = nullptr;
    // The @ form gives a new reference to the options. It is released below, after every value
    // needed has been copied out.
    g_variant_get(parameters, "(@a{sv})", &options);
    const auto token = option(options, "handle_token");
    const auto session_token = option(options, "session_handle_token");
    const auto session = object_path(invocation, "session", session_token);
    GVariantIter* asked = nullptr;
    std::vector<Shortcut> requests;
    GVariant* bound = nullptr;
    // Shortcuts in the options are recorded in every mode, but they are sent back only with
    // BindsWithTheSession.
    if (g_variant_lookup(options, "shortcuts", "a(sa{sv})", &asked)) {
        bound = bound_list(asked, requests);
        g_variant_iter_free(asked);
    }
    g_variant_unref(options);
    {
        std::scoped_lock lock(m_mutex);
        m_session = session;
        m_session_tokens.push_back(session_token);
        m_session_requests.insert(m_session_requests.end(), requests.begin(), requests.end());
    }
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&results, "{sv}", "session_handle", g_variant_new_object_path(session.c_str()));
    // bound_list returns a floating value. If it is not put into the results, it is sunk and then
    // unreffed so that it is freed.
    if (bound && m_answer == Answer::BindsWithTheSession)
        g_variant_builder_add(&results, "{sv}", "shortcuts", bound);
    else if (bound)
        g_variant_unref(g_variant_ref_sink(bound));
    // Response code 0 means the request succeeded.
    respond(invocation, token, 0, g_variant_builder_end(&results));
}

GVariant* RecordingShortcutsPortal::bound_list(GVariantIter* shortcuts, std::vector<Shortcut>& record) {
    GVariantBuilder bound;
    g_variant_builder_init(&bound, G_VARIANT_TYPE("a(sa{sv})"));
    const char* id = nullptr;
    GVariant* details = nullptr;
    // The id is borrowed from the iterated value. `details` is a new reference, unreffed once its
    // two strings are copied.
    while (g_variant_iter_next(shortcuts, "(&s@a{sv})", &id, &details)) {
        Shortcut asked{id, option(details, "description"), option(details, "preferred_trigger")};
        g_variant_unref(details);
        GVariantBuilder described;
        g_variant_builder_init(&described, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&described, "{sv}", "description", g_variant_new_string(asked.description.c_str()));
        // The trigger ignores preferred_trigger: BindsOtherKeys always gives "Alt+Shift+Q", and
        // every other mode gives "Ctrl+Shift+A". The description is echoed as asked.
        const char* trigger = m_answer == Answer::BindsOtherKeys ? "Alt+Shift+Q" : "Ctrl+Shift+A";
        g_variant_builder_add(&described, "{sv}", "trigger_description", g_variant_new_string(trigger));
        g_variant_builder_add(&bound, "(s@a{sv})", id, g_variant_builder_end(&described));
        record.push_back(std::move(asked));
    }
    return g_variant_builder_end(&bound);
}

void RecordingShortcutsPortal::bind_shortcuts(GVariant* parameters, GDBusMethodInvocation* invocation) {
    GVariantIter* shortcuts = nullptr;
    GVariant* options = nullptr;
    // The session handle and the parent window are skipped; only the shortcut list and
    // handle_token are used.
    g_variant_get(parameters, "(&oa(sa{sv})&s@a{sv})", nullptr, &shortcuts, nullptr, &options);
    const auto token = option(options, "handle_token");
    g_variant_unref(options);
    std::vector<Shortcut> requests;
    GVariant* bound_shortcuts = bound_list(shortcuts, requests);
    g_variant_iter_free(shortcuts);
    {
        std::scoped_lock lock(m_mutex);
        m_bind_requests.insert(m_bind_requests.end(), requests.begin(), requests.end());
    }
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    // A declined bind is still recorded. It answers with response 1 and empty results, and the
    // bound list is sunk and freed.
    if (m_answer == Answer::Declines) {
        g_variant_unref(g_variant_ref_sink(bound_shortcuts));
        return respond(invocation, token, 1, g_variant_builder_end(&results));
    }
    g_variant_builder_add(&results, "{sv}", "shortcuts", bound_shortcuts);
    respond(invocation, token, 0, g_variant_builder_end(&results));
}

void RecordingShortcutsPortal::respond(GDBusMethodInvocation* invocation, const std::string& token, guint32 response,
                                       GVariant* results) {
    // The call is answered with the request path built from its handle_token, and then Response is
    // emitted from that same path.
    const auto request = object_path(invocation, "request", token);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    m_service.emit_from(request, "org.freedesktop.portal.Request", "Response",
                        g_variant_new("(u@a{sv})", response, results));
}

}  // namespace test_support
