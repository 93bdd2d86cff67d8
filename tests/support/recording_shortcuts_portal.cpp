#include "recording_shortcuts_portal.h"

#include <cstdint>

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
  </interface>
  <interface name="org.freedesktop.host.portal.Registry">
    <method name="Register"><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/></method>
  </interface>
</node>)xml";

// Where the portal puts a request's or a session's object for the caller.
std::string object_path(GDBusMethodInvocation* invocation, const char* kind, const std::string& token) {
    std::string sender = g_dbus_method_invocation_get_sender(invocation) + 1;
    for (char& c : sender)
        if (c == '.') c = '_';
    return std::string(kPath) + "/" + kind + "/" + sender + "/" + token;
}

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
    const auto now_ms = static_cast<guint64>(g_get_monotonic_time() / 1000);
    m_service.emit("Activated",
                   g_variant_new("(ost@a{sv})", session.c_str(), id.c_str(), now_ms, g_variant_builder_end(&options)));
}

void RecordingShortcutsPortal::answer(const std::string& method, GVariant* parameters,
                                      GDBusMethodInvocation* invocation) {
    {
        std::scoped_lock lock(m_mutex);
        m_calls.push_back(method);
        if (m_answer == Answer::NeverAnswers) {
            m_unanswered.calls.push_back(static_cast<GDBusMethodInvocation*>(g_object_ref(invocation)));
            return;
        }
    }
    if (m_answer == Answer::HasNoGlobalShortcuts)
        return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                                     "No such interface on object at path %s", kPath);
    if (method == "Register") {
        const char* app_id = nullptr;
        g_variant_get(parameters, "(&s@a{sv})", &app_id, nullptr);
        {
            std::scoped_lock lock(m_mutex);
            m_app_ids.emplace_back(app_id);
        }
        return g_dbus_method_invocation_return_value(invocation, nullptr);
    }
    if (method == "CreateSession") return create_session(parameters, invocation);
    bind_shortcuts(parameters, invocation);
}

void RecordingShortcutsPortal::create_session(GVariant* parameters, GDBusMethodInvocation* invocation) {
    GVariant* options = nullptr;
    g_variant_get(parameters, "(@a{sv})", &options);
    const auto token = option(options, "handle_token");
    const auto session = object_path(invocation, "session", option(options, "session_handle_token"));
    g_variant_unref(options);
    {
        std::scoped_lock lock(m_mutex);
        m_session = session;
    }
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&results, "{sv}", "session_handle", g_variant_new_object_path(session.c_str()));
    respond(invocation, token, 0, g_variant_builder_end(&results));
}

void RecordingShortcutsPortal::bind_shortcuts(GVariant* parameters, GDBusMethodInvocation* invocation) {
    GVariantIter* shortcuts = nullptr;
    GVariant* options = nullptr;
    g_variant_get(parameters, "(&oa(sa{sv})&s@a{sv})", nullptr, &shortcuts, nullptr, &options);
    const auto token = option(options, "handle_token");
    g_variant_unref(options);
    GVariantBuilder bound;
    g_variant_builder_init(&bound, G_VARIANT_TYPE("a(sa{sv})"));
    const char* id = nullptr;
    GVariant* details = nullptr;
    while (g_variant_iter_next(shortcuts, "(&s@a{sv})", &id, &details)) {
        Shortcut asked{id, option(details, "description"), option(details, "preferred_trigger")};
        g_variant_unref(details);
        GVariantBuilder described;
        g_variant_builder_init(&described, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&described, "{sv}", "description", g_variant_new_string(asked.description.c_str()));
        const char* trigger = m_answer == Answer::BindsOtherKeys ? "Alt+Shift+Q" : "Ctrl+Shift+A";
        g_variant_builder_add(&described, "{sv}", "trigger_description", g_variant_new_string(trigger));
        g_variant_builder_add(&bound, "(s@a{sv})", id, g_variant_builder_end(&described));
        std::scoped_lock lock(m_mutex);
        m_bind_requests.push_back(std::move(asked));
    }
    g_variant_iter_free(shortcuts);
    GVariant* bound_shortcuts = g_variant_builder_end(&bound);
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    if (m_answer == Answer::Declines) {
        g_variant_unref(g_variant_ref_sink(bound_shortcuts));
        return respond(invocation, token, 1, g_variant_builder_end(&results));
    }
    g_variant_builder_add(&results, "{sv}", "shortcuts", bound_shortcuts);
    respond(invocation, token, 0, g_variant_builder_end(&results));
}

void RecordingShortcutsPortal::respond(GDBusMethodInvocation* invocation, const std::string& token, guint32 response,
                                       GVariant* results) {
    const auto request = object_path(invocation, "request", token);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    m_service.emit_from(request, "org.freedesktop.portal.Request", "Response",
                        g_variant_new("(u@a{sv})", response, results));
}

}  // namespace test_support
