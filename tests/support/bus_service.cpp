/*
 * Runs a D-Bus service for tests on a thread of its own. The constructor starts serve(), which
 * makes a private main context and its own session-bus connection, registers every interface of
 * the XML at m_path, owns the name and then runs the loop until the destructor quits it. Method
 * calls reach m_on_call through one static vtable on that thread. The MethodHandler form is
 * wrapped into an InvocationHandler that answers at once.
 */
#include "bus_service.h"

#include <chrono>

namespace test_support {

BusService::BusService(std::string name, std::string path, std::string introspection, MethodHandler on_call)
    : BusService(std::move(name), std::move(path), std::move(introspection),
                 [on_call = std::move(on_call)](const std::string& method, GVariant* parameters,
                                                GDBusMethodInvocation* invocation) {
                     // A set error wins over any reply, and the invocation takes it over; a null
                     // reply answers with no values.
                     GError* error = nullptr;
                     GVariant* reply = on_call(method, parameters, &error);
                     if (error)
                         g_dbus_method_invocation_take_error(invocation, error);
                     else
                         g_dbus_method_invocation_return_value(invocation, reply);
                 }) {}

BusService::BusService(std::string name, std::string path, std::string introspection, InvocationHandler on_call)
    : m_name(std::move(name)),
      m_path(std::move(path)),
      m_introspection(std::move(introspection)),
      m_on_call(std::move(on_call)) {
    m_thread = std::thread([this] { serve(); });
    // Up to 500 waits of 10 ms: the constructor returns once serve() is ready, or after about five
    // seconds in any case; owned() tells whether the name was won.
    for (int i = 0; i < 500 && !m_ready; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

BusService::~BusService() {
    // The quit is queued on the service's own context so that it runs on the loop's thread; join
    // then waits for serve() to finish its teardown.
    g_main_context_invoke(
        m_context,
        [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        m_loop);
    m_thread.join();
}

void BusService::emit(const std::string& member, GVariant* parameters) {
    emit_from(m_path, m_interface, member, parameters);
}

void BusService::emit_from(const std::string& path, const std::string& interface, const std::string& member,
                           GVariant* parameters) {
    g_dbus_connection_emit_signal(m_bus, nullptr, path.c_str(), interface.c_str(), member.c_str(), parameters, nullptr);
    // Flushing sends the signal before emit returns, so a test can wait for its effect right away.
    g_dbus_connection_flush_sync(m_bus, nullptr, nullptr);
}

std::string BusService::unique_name() const { return g_dbus_connection_get_unique_name(m_bus); }

const GDBusInterfaceVTable& BusService::vtable() {
    // One table serves every object and handles only method calls, with no property getter or
    // setter.
    static const GDBusInterfaceVTable table{on_method, nullptr, nullptr, {}};
    return table;
}

void BusService::export_object(const std::string& path, const std::string& introspection) {
    // Only the XML's first interface is registered here; the node is kept with its id so that
    // serve() can unregister and free both at the end.
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection.c_str(), nullptr);
    guint id =
        g_dbus_connection_register_object(m_bus, path.c_str(), node->interfaces[0], &vtable(), this, nullptr, nullptr);
    m_exported.emplace_back(node, id);
}

void BusService::answer_after(std::chrono::milliseconds delay, GDBusMethodInvocation* invocation,
                              std::function<void(GDBusMethodInvocation*)> answer) {
    // Later holds its own reference to the invocation. Answering passes that reference on through
    // std::exchange, so the destructor unrefs only an invocation that was never answered, as when
    // the source goes away before it fires.
    struct Later {
        GDBusMethodInvocation* invocation;
        std::function<void(GDBusMethodInvocation*)> answer;
        ~Later() {
            if (invocation) g_object_unref(invocation);
        }
    };
    GSource* timer = g_timeout_source_new(static_cast<guint>(delay.count()));
    g_source_set_callback(
        timer,
        [](gpointer data) -> gboolean {
            auto* later = static_cast<Later*>(data);
            later->answer(std::exchange(later->invocation, nullptr));
            return G_SOURCE_REMOVE;
        },
        new Later{static_cast<GDBusMethodInvocation*>(g_object_ref(invocation)), std::move(answer)},
        [](gpointer data) { delete static_cast<Later*>(data); });
    // Attached to the service's context, so the answer runs on the service thread; the context
    // holds the source from here on.
    g_source_attach(timer, m_context);
    g_source_unref(timer);
}

void BusService::on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    static_cast<BusService*>(data)->m_on_call(method, parameters, invocation);
}

void BusService::serve() {
    m_context = g_main_context_new();
    // Made thread-default so that the connection's and the name's callbacks dispatch on this
    // context.
    g_main_context_push_thread_default(m_context);
    m_loop = g_main_loop_new(m_context, FALSE);
    // A connection of its own, so that the service is a peer apart from the code under test.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // A message-bus connection says Hello and gets a unique name of its own, which sets it apart
    // from the code under test.
    m_bus = g_dbus_connection_new_for_address_sync(address,
                                                   GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                   nullptr, nullptr, nullptr);
    g_free(address);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(m_introspection.c_str(), nullptr);
    // emit() uses the first interface's name.
    m_interface = node->interfaces[0]->name;
    for (GDBusInterfaceInfo** interface = node->interfaces; *interface != nullptr; ++interface)
        m_own_interfaces.push_back(
            g_dbus_connection_register_object(m_bus, m_path.c_str(), *interface, &vtable(), this, nullptr, nullptr));
    guint owner = g_bus_own_name_on_connection(
        m_bus, m_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer data) { static_cast<BusService*>(data)->m_owned = true; }, nullptr,
        this, nullptr);
    // The name-acquired callback runs only while this context is iterated, and the loop is not
    // running yet, so the context is pumped by hand for up to about five seconds.
    for (int i = 0; i < 500 && !m_owned; ++i) {
        while (g_main_context_iteration(m_context, FALSE)) {}
        if (!m_owned) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Marked ready whether or not the name was won, so the constructor stops waiting either way.
    m_ready = true;
    g_main_loop_run(m_loop);
    // Teardown runs here, on the thread that made everything: the name and all registrations go
    // before the connection closes.
    g_bus_unown_name(owner);
    for (guint object : m_own_interfaces) g_dbus_connection_unregister_object(m_bus, object);
    g_dbus_node_info_unref(node);
    for (auto [exported, id] : m_exported) {
        g_dbus_connection_unregister_object(m_bus, id);
        g_dbus_node_info_unref(exported);
    }
    g_dbus_connection_close_sync(m_bus, nullptr, nullptr);
    g_object_unref(m_bus);
    g_main_loop_unref(m_loop);
    g_main_context_pop_thread_default(m_context);
    g_main_context_unref(m_context);
}

}  // namespace test_support
