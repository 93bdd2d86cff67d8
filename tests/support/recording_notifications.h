#pragma once
// A recording org.freedesktop.Notifications server on the test's private session bus: it keeps every
// request as the server received it, answers at once, later (when the test says) or never, and
// sends the signals a server sends when the user clicks.

#include <cstdint>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bus_service.h"

namespace test_support {

struct NotifyCall {
    std::string app_name, app_icon, summary, body;
    std::vector<std::string> actions;
    // The hints the program sends; an absent one is empty.
    std::string desktop_entry, sound_name;
    std::optional<std::uint8_t> urgency;
    std::int32_t expire_timeout = 0;
    bool operator==(const NotifyCall&) const = default;
};
void PrintTo(const NotifyCall& call, std::ostream* out);

class RecordingNotificationServer {
public:
    enum class Answers {
        AtOnce,
        // Notify waits for answer_held(); GetCapabilities is answered at once.
        Held,
        // Nothing is ever answered, as by a server that hangs.
        Never,
    };
    struct Options {
        bool body_markup = false;
        Answers answers = Answers::AtOnce;
    };

    RecordingNotificationServer();
    explicit RecordingNotificationServer(Options options);
    ~RecordingNotificationServer();

    bool owned() const { return m_service.owned(); }
    // Each Notify received, answered or not; the n-th one gets the id n.
    std::vector<NotifyCall> calls();
    // The calls of any method that wait for an answer.
    std::size_t unanswered();
    // With Answers::Held: answers the Notify calls held so far, in the order they came.
    void answer_held();
    // What the server sends when the user clicks the notification with that id.
    void click(std::uint32_t id);

private:
    void answer(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation);

    Options m_options;
    std::mutex m_mutex;
    std::vector<NotifyCall> m_calls;
    std::vector<std::pair<GDBusMethodInvocation*, std::uint32_t>> m_held;  // with the id each will get
    // Last, so that it stops answering before the state above goes.
    BusService m_service;
};

}  // namespace test_support
