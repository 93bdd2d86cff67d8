/*
 * Serves one D-Bus object under a well-known name on a thread of its own. The constructor starts
 * serve on that thread and waits until it has registered the object and the bus has granted the
 * name; the destructor queues a quit onto that thread's main context and joins it, after which
 * serve tears everything down in reverse order.
 */
#include "bus_service.h"

#include "app_process.h"

namespace pavlune::testing {

BusService::BusService(std::string name, std::string object_path, const char* introspection_xml,
                       const GDBusInterfaceVTable* vtable, gpointer data)
    : m_name(std::move(name)), m_path(std::move(object_path)) {
    // The vtable's handlers are later called with data on this thread.
    m_thread = std::thread([=, this] { serve(introspection_xml, vtable, data); });
    eventually([this] { return m_started && m_owned; });
}

BusService::~BusService() {
    // m_context and m_loop are set inside serve before m_started, so waiting here keeps the invoke
    // below from reaching a null context.
    eventually([this] { return m_started.load(); });
    // Queues the quit onto the service thread's own context rather than calling it from this
    // thread.
    g_main_context_invoke(
        m_context,
        [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        m_loop);
    m_thread.join();
}

void BusService::serve(const char* introspection_xml, const GDBusInterfaceVTable* vtable, gpointer data) {
    m_context = g_main_context_new();
    // Made thread-default so GDBus dispatches this thread's method calls and name callbacks to
    // this context.
    g_main_context_push_thread_default(m_context);
    m_loop = g_main_loop_new(m_context, FALSE);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection_xml, nullptr);
    guint object =
        g_dbus_connection_register_object(bus, m_path.c_str(), node->interfaces[0], vtable, data, nullptr, nullptr);
    guint owner = g_bus_own_name_on_connection(
        bus, m_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer self) { static_cast<BusService*>(self)->m_owned = true; }, nullptr,
        this, nullptr);
    m_started = true;
    g_main_loop_run(m_loop);
    // Runs once the loop has quit: the name goes first, then the object, then the node info and
    // connection it used.
    g_bus_unown_name(owner);
    g_dbus_connection_unregister_object(bus, object);
    g_dbus_node_info_unref(node);
    g_object_unref(bus);
    g_main_loop_unref(m_loop);
    g_main_context_pop_thread_default(m_context);
    g_main_context_unref(m_context);
}

}  // namespace pavlune::testing
