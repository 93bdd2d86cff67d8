#pragma once
// A service of the test's own on the private session bus: one object under a well-known name,
// served on a thread and main context of its own for as long as this object lives. The vtable's
// handlers run on that thread.

#include <atomic>
#include <string>
#include <thread>

#include <gio/gio.h>

namespace pavlune::testing {

class BusService {
public:
    BusService(std::string name, std::string object_path, const char* introspection_xml,
               const GDBusInterfaceVTable* vtable, gpointer data);
    ~BusService();
    BusService(const BusService&) = delete;
    BusService& operator=(const BusService&) = delete;

    // True once the name is ours.
    bool owned() const { return m_owned; }

private:
    void serve(const char* introspection_xml, const GDBusInterfaceVTable* vtable, gpointer data);

    std::string m_name;
    std::string m_path;
    std::thread m_thread;
    GMainContext* m_context = nullptr;
    GMainLoop* m_loop = nullptr;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_owned{false};
};

}  // namespace pavlune::testing
