#pragma once
// A stand-in for a desktop service on the test's private session bus: it owns a name, exports one
// object with the interfaces that introspection XML describes on a thread and main context of its
// own, answers method calls through a handler (at once, or later, or never) and can emit signals.

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gio/gio.h>

namespace test_support {

class BusService {
public:
    // Runs on the service's own thread; returns the reply (null for none) or sets `error`.
    using MethodHandler = std::function<GVariant*(const std::string& method, GVariant* parameters, GError** error)>;
    // Runs on the service's own thread and answers through `invocation`, from any thread and at any
    // time, or keeps it unanswered (a reference of its own keeps it past the call).
    using InvocationHandler =
        std::function<void(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation)>;

    BusService(std::string name, std::string path, std::string introspection, MethodHandler on_call);
    BusService(std::string name, std::string path, std::string introspection, InvocationHandler on_call);
    ~BusService();
    BusService(const BusService&) = delete;
    BusService& operator=(const BusService&) = delete;

    bool owned() const { return m_owned; }
    // Emits a signal of the object's first interface from the service's connection; takes `parameters`.
    void emit(const std::string& member, GVariant* parameters);
    // The same for a signal of another object, e.g. the answer to a request on an object of its own.
    void emit_from(const std::string& path, const std::string& interface, const std::string& member,
                   GVariant* parameters);
    // The service's unique name on the bus.
    std::string unique_name() const;
    // Exports one more object, at `path`, whose calls reach the same handler (the invocation tells
    // the path). Only on the service's own thread, i.e. inside a handler; it stays until the end.
    void export_object(const std::string& path, const std::string& introspection);
    // Hands `invocation` to `answer` after `delay`, as a slow peer answers; `answer` must answer it.
    // Dropped unanswered if the service ends first. Only on the service's own thread.
    void answer_after(std::chrono::milliseconds delay, GDBusMethodInvocation* invocation,
                      std::function<void(GDBusMethodInvocation*)> answer);

private:
    void serve();
    static const GDBusInterfaceVTable& vtable();
    static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                          GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);

    std::string m_name, m_path, m_introspection, m_interface;
    InvocationHandler m_on_call;
    std::thread m_thread;
    GMainContext* m_context = nullptr;
    GMainLoop* m_loop = nullptr;
    GDBusConnection* m_bus = nullptr;
    std::vector<std::pair<GDBusNodeInfo*, guint>> m_exported;
    std::vector<guint> m_own_interfaces;
    std::atomic<bool> m_owned{false};
    std::atomic<bool> m_ready{false};
};

}  // namespace test_support
