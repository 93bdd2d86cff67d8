#include "recording_notifications.h"

namespace test_support {

namespace {

constexpr const char* kNotificationsXml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>)";

NotifyCall read_call(GVariant* parameters) {
    NotifyCall call;
    const gchar *app_name, *icon, *summary, *body;
    guint32 replaces;
    GVariantIter* actions;
    GVariant* hints;
    gint timeout;
    g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app_name, &replaces, &icon, &summary, &body, &actions, &hints,
                  &timeout);
    call.app_name = app_name;
    call.app_icon = icon;
    call.summary = summary;
    call.body = body;
    const gchar* action;
    while (g_variant_iter_next(actions, "&s", &action)) call.actions.emplace_back(action);
    g_variant_iter_free(actions);
    const gchar* text = nullptr;
    if (g_variant_lookup(hints, "desktop-entry", "&s", &text)) call.desktop_entry = text;
    if (g_variant_lookup(hints, "sound-name", "&s", &text)) call.sound_name = text;
    guchar urgency = 0;
    if (g_variant_lookup(hints, "urgency", "y", &urgency)) call.urgency = urgency;
    g_variant_unref(hints);
    call.expire_timeout = timeout;
    return call;
}

}  // namespace

void PrintTo(const NotifyCall& call, std::ostream* out) {
    *out << "{" << call.app_name << ", icon " << call.app_icon << ", " << call.summary << ", " << call.body
         << ", entry " << call.desktop_entry << ", sound " << call.sound_name << ", urgency "
         << (call.urgency ? std::to_string(*call.urgency) : "none") << ", expires " << call.expire_timeout << "}";
}

RecordingNotificationServer::RecordingNotificationServer() : RecordingNotificationServer(Options{}) {}

RecordingNotificationServer::RecordingNotificationServer(Options options)
    : m_options(options),
      m_service("org.freedesktop.Notifications", "/org/freedesktop/Notifications", kNotificationsXml,
                BusService::InvocationHandler(
                    [this](const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
                        answer(method, parameters, invocation);
                    })) {}

RecordingNotificationServer::~RecordingNotificationServer() {
    std::scoped_lock lock(m_mutex);
    for (auto& [invocation, id] : m_held) g_object_unref(invocation);
}

std::vector<NotifyCall> RecordingNotificationServer::calls() {
    std::scoped_lock lock(m_mutex);
    return m_calls;
}

std::size_t RecordingNotificationServer::unanswered() {
    std::scoped_lock lock(m_mutex);
    return m_held.size();
}

void RecordingNotificationServer::answer_held() {
    std::scoped_lock lock(m_mutex);
    for (auto& [invocation, id] : m_held) g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    m_held.clear();
}

void RecordingNotificationServer::click(std::uint32_t id) {
    m_service.emit("ActionInvoked", g_variant_new("(us)", id, "default"));
}

void RecordingNotificationServer::answer(const std::string& method, GVariant* parameters,
                                         GDBusMethodInvocation* invocation) {
    std::scoped_lock lock(m_mutex);
    std::uint32_t id = 0;
    if (method == "Notify") {
        m_calls.push_back(read_call(parameters));
        id = static_cast<std::uint32_t>(m_calls.size());
    }
    if (m_options.answers == Answers::Never || (m_options.answers == Answers::Held && method == "Notify")) {
        m_held.emplace_back(invocation, id);
        return;
    }
    if (method == "GetCapabilities") {
        const char* with[] = {"actions", "body", "body-markup", nullptr};
        const char* without[] = {"actions", "body", nullptr};
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(^as)", m_options.body_markup ? with : without));
        return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
}

}  // namespace test_support
