#pragma once
// A recording org.freedesktop.ScreenSaver service on the session bus: it owns the name on its own
// thread and main context and keeps the Inhibit requests in force until they are handed back.

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include <gio/gio.h>

namespace test_support {

class RecordingScreenSaver {
public:
    // `on_change` is called, on the service's thread, with the number of requests in force after
    // each Inhibit and UnInhibit.
    explicit RecordingScreenSaver(std::function<void(std::size_t)> on_change = {});
    ~RecordingScreenSaver();
    RecordingScreenSaver(const RecordingScreenSaver&) = delete;
    RecordingScreenSaver& operator=(const RecordingScreenSaver&) = delete;

    // Whether the name was ours within a few seconds of starting.
    bool owned() const { return m_owned; }
    std::size_t in_force();
    int inhibit_calls();

private:
    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data);
    void serve();

    std::function<void(std::size_t)> m_on_change;
    std::thread m_thread;
    GMainContext* m_context = nullptr;
    GMainLoop* m_loop = nullptr;
    std::atomic<bool> m_owned{false};
    std::atomic<bool> m_ready{false};
    std::mutex m_mutex;
    std::set<guint32> m_cookies;
    guint32 m_next_cookie = 0;
    int m_inhibits = 0;
};

}  // namespace test_support
