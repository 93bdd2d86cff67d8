#pragma once
// A recording org.freedesktop.ScreenSaver service on the session bus: it keeps the Inhibit requests
// in force until they are handed back, as the session's screen saver would hold them.

#include <chrono>
#include <functional>
#include <mutex>
#include <set>

#include "bus_service.h"

namespace test_support {

class RecordingScreenSaver {
public:
    // `on_change` is called, on the service's thread, with the number of requests in force after
    // each Inhibit and UnInhibit.
    explicit RecordingScreenSaver(std::function<void(std::size_t)> on_change = {})
        : RecordingScreenSaver(std::chrono::milliseconds(0), std::move(on_change)) {}
    // Answers each Inhibit only `grant_after` it came; the request is in force from the answer on.
    explicit RecordingScreenSaver(std::chrono::milliseconds grant_after,
                                  std::function<void(std::size_t)> on_change = {});

    bool owned() const { return m_service.owned(); }
    std::size_t in_force();
    int inhibit_calls();
    // Inhibit calls answered so far.
    int granted();

private:
    void answer(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation);
    void changed();

    std::chrono::milliseconds m_grant_after;
    std::function<void(std::size_t)> m_on_change;
    std::mutex m_mutex;
    std::set<guint32> m_cookies;
    guint32 m_next_cookie = 0;
    int m_inhibits = 0;
    // Last, so that it stops answering before the state above goes.
    BusService m_service;
};

}  // namespace test_support
