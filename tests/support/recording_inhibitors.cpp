#include "recording_inhibitors.h"

#include <algorithm>

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <poll.h>
#include <unistd.h>

namespace test_support {

namespace {

constexpr const char* kPortalXml = R"(<node>
  <interface name="org.freedesktop.portal.Inhibit">
    <method name="Inhibit">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/>
    </method>
  </interface>
</node>)";

constexpr const char* kRequestXml = R"(<node>
  <interface name="org.freedesktop.portal.Request">
    <method name="Close"/>
  </interface>
</node>)";

constexpr const char* kLogindXml = R"(<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="Inhibit">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="h" direction="out"/>
    </method>
  </interface>
</node>)";

}  // namespace

RecordingPortalInhibit::RecordingPortalInhibit(std::chrono::milliseconds grant_after)
    : m_grant_after(grant_after),
      m_service("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", kPortalXml,
                BusService::InvocationHandler(
                    [this](const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
                        answer(method, parameters, invocation);
                    })) {}

std::vector<InhibitCall> RecordingPortalInhibit::calls() {
    std::scoped_lock lock(m_mutex);
    return m_calls;
}

std::size_t RecordingPortalInhibit::granted() {
    std::scoped_lock lock(m_mutex);
    return m_granted;
}

std::size_t RecordingPortalInhibit::in_force() {
    std::scoped_lock lock(m_mutex);
    return m_open.size();
}

void RecordingPortalInhibit::answer(const std::string& method, GVariant* parameters,
                                    GDBusMethodInvocation* invocation) {
    if (method == "Close") {
        {
            std::scoped_lock lock(m_mutex);
            std::erase(m_open, g_dbus_method_invocation_get_object_path(invocation));
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    const gchar* window = nullptr;
    guint32 flags = 0;
    GVariant* options = nullptr;
    g_variant_get(parameters, "(&su@a{sv})", &window, &flags, &options);
    const gchar* reason = "";
    g_variant_lookup(options, "reason", "&s", &reason);
    {
        std::scoped_lock lock(m_mutex);
        m_calls.push_back({std::to_string(flags), "", reason, ""});
    }
    g_variant_unref(options);
    m_service.answer_after(m_grant_after, invocation, [this](GDBusMethodInvocation* later) { grant(later); });
}

void RecordingPortalInhibit::grant(GDBusMethodInvocation* invocation) {
    std::string handle;
    {
        std::scoped_lock lock(m_mutex);
        handle = "/org/freedesktop/portal/desktop/request/test/" + std::to_string(++m_granted);
        m_open.push_back(handle);
    }
    m_service.export_object(handle, kRequestXml);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", handle.c_str()));
}

RecordingLogind::RecordingLogind(std::chrono::milliseconds grant_after)
    : m_grant_after(grant_after),
      m_service("org.freedesktop.login1", "/org/freedesktop/login1", kLogindXml,
                BusService::InvocationHandler(
                    [this](const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
                        answer(method, parameters, invocation);
                    })) {}

RecordingLogind::~RecordingLogind() {
    for (int fd : m_reading_ends) close(fd);
}

std::vector<InhibitCall> RecordingLogind::calls() {
    std::scoped_lock lock(m_mutex);
    return m_calls;
}

std::size_t RecordingLogind::granted() {
    std::scoped_lock lock(m_mutex);
    return m_reading_ends.size();
}

std::size_t RecordingLogind::in_force() {
    std::scoped_lock lock(m_mutex);
    return std::ranges::count_if(m_reading_ends, [](int fd) {
        pollfd hung{fd, 0, 0};
        return poll(&hung, 1, 0) == 0;
    });
}

void RecordingLogind::answer(const std::string&, GVariant* parameters, GDBusMethodInvocation* invocation) {
    const gchar *what, *who, *why, *mode;
    g_variant_get(parameters, "(&s&s&s&s)", &what, &who, &why, &mode);
    {
        std::scoped_lock lock(m_mutex);
        m_calls.push_back({what, who, why, mode});
    }
    m_service.answer_after(m_grant_after, invocation, [this](GDBusMethodInvocation* later) { grant(later); });
}

void RecordingLogind::grant(GDBusMethodInvocation* invocation) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "no pipe");
        return;
    }
    {
        std::scoped_lock lock(m_mutex);
        m_reading_ends.push_back(ends[0]);
    }
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&ends[1], 1);  // takes the writing end
    g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", 0), fds);
    g_object_unref(fds);
}

}  // namespace test_support
