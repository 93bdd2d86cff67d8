#include "recording_screensaver.h"

#include <chrono>

namespace test_support {

namespace {

constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.ScreenSaver">
    <method name="Inhibit"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="u" direction="out"/></method>
    <method name="UnInhibit"><arg type="u" direction="in"/></method>
  </interface>
</node>)";

}  // namespace

RecordingScreenSaver::RecordingScreenSaver(std::function<void(std::size_t)> on_change)
    : m_on_change(std::move(on_change)) {
    m_thread = std::thread([this] { serve(); });
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_owned && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

RecordingScreenSaver::~RecordingScreenSaver() {
    while (!m_ready) std::this_thread::yield();
    g_main_context_invoke(
        m_context,
        [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        m_loop);
    m_thread.join();
}

std::size_t RecordingScreenSaver::in_force() {
    std::scoped_lock lock(m_mutex);
    return m_cookies.size();
}

int RecordingScreenSaver::inhibit_calls() {
    std::scoped_lock lock(m_mutex);
    return m_inhibits;
}

void RecordingScreenSaver::on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                   GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<RecordingScreenSaver*>(data);
    std::size_t now_in_force = 0;
    {
        std::scoped_lock lock(self->m_mutex);
        if (g_strcmp0(method, "Inhibit") == 0) {
            guint32 cookie = ++self->m_next_cookie;
            self->m_cookies.insert(cookie);
            ++self->m_inhibits;
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", cookie));
        } else {
            guint32 cookie = 0;
            g_variant_get(parameters, "(u)", &cookie);
            self->m_cookies.erase(cookie);
            g_dbus_method_invocation_return_value(invocation, nullptr);
        }
        now_in_force = self->m_cookies.size();
    }
    if (self->m_on_change) self->m_on_change(now_in_force);
}

void RecordingScreenSaver::serve() {
    m_context = g_main_context_new();
    g_main_context_push_thread_default(m_context);
    m_loop = g_main_loop_new(m_context, FALSE);
    m_ready = true;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
    guint object = g_dbus_connection_register_object(bus, "/org/freedesktop/ScreenSaver", node->interfaces[0], &vtable,
                                                     this, nullptr, nullptr);
    guint owner = g_bus_own_name_on_connection(
        bus, "org.freedesktop.ScreenSaver", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer data) { static_cast<RecordingScreenSaver*>(data)->m_owned = true; },
        nullptr, this, nullptr);
    g_main_loop_run(m_loop);
    g_bus_unown_name(owner);
    g_dbus_connection_unregister_object(bus, object);
    g_dbus_node_info_unref(node);
    g_object_unref(bus);
    g_main_loop_unref(m_loop);
    g_main_context_pop_thread_default(m_context);
    g_main_context_unref(m_context);
}

}  // namespace test_support
