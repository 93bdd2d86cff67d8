#pragma once
// Recording stand-ins for what holds off idle suspend: the desktop portal's Inhibit on the session
// bus, and logind's Inhibit, whose requests hold as long as the caller keeps the file descriptor
// it was given. Each keeps every request, and says how many are in force. Each answers Inhibit
// `grant_after` the call came, as a slow peer does; a request is in force from the answer on.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "bus_service.h"

namespace test_support {

struct InhibitCall {
    std::string what;  // the portal's flags in decimal, or logind's "what"
    std::string who;   // logind only
    std::string why;
    std::string mode;  // logind only
    bool operator==(const InhibitCall&) const = default;
};

// org.freedesktop.portal.Desktop with its Inhibit interface; a request ends with Close on the
// handle it gave.
class RecordingPortalInhibit {
public:
    explicit RecordingPortalInhibit(std::chrono::milliseconds grant_after = {});
    bool owned() const { return m_service.owned(); }
    std::vector<InhibitCall> calls();
    // Inhibit calls answered so far.
    std::size_t granted();
    std::size_t in_force();

private:
    void answer(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation);
    void grant(GDBusMethodInvocation* invocation);

    std::chrono::milliseconds m_grant_after;
    std::mutex m_mutex;
    std::vector<InhibitCall> m_calls;
    std::size_t m_granted = 0;
    std::vector<std::string> m_open;  // handles not closed yet
    BusService m_service;
};

// org.freedesktop.login1 on whichever bus the test makes the system bus.
class RecordingLogind {
public:
    explicit RecordingLogind(std::chrono::milliseconds grant_after = {});
    ~RecordingLogind();
    bool owned() const { return m_service.owned(); }
    std::vector<InhibitCall> calls();
    // Inhibit calls answered so far.
    std::size_t granted();
    // Requests whose caller still holds the descriptor.
    std::size_t in_force();

private:
    void answer(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation);
    void grant(GDBusMethodInvocation* invocation);

    std::chrono::milliseconds m_grant_after;
    std::mutex m_mutex;
    std::vector<InhibitCall> m_calls;
    std::vector<int> m_reading_ends;  // one per request; it hangs up once the caller closes its end
    BusService m_service;
};

}  // namespace test_support
