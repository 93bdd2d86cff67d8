/*
 * Builds command calls for tests and collects their replies. make_call reads the payload text
 * under the bridge's limits and wires the call's responder to a new ReplySink, which the test
 * keeps through PendingCall. One mutex guards the sink's state.
 */
#include "tests/support/command_call.h"

#include <chrono>
#include <stdexcept>

#include "base/json_reader.h"

namespace test_support {

void ReplySink::settle(bool ok, std::string json) {
    {
        std::scoped_lock lock(m_mutex);
        ++m_count;
        // Only the first settle sets the reply; every settle raises the count, so a count above 1
        // shows a call settled twice.
        if (!m_reply) m_reply = Reply{ok, std::move(json)};
    }
    // Notified after the lock is released, so a woken waiter does not block on it again.
    m_settled.notify_all();
}

std::optional<Reply> ReplySink::reply() const {
    std::scoped_lock lock(m_mutex);
    return m_reply;
}

std::optional<Reply> ReplySink::wait() const {
    std::unique_lock lock(m_mutex);
    // The predicate skips spurious wakeups; after 30 seconds without a settle, the reply comes
    // back empty.
    m_settled.wait_for(lock, std::chrono::seconds(30), [this] { return m_reply.has_value(); });
    return m_reply;
}

int ReplySink::settle_count() const {
    std::scoped_lock lock(m_mutex);
    return m_count;
}

namespace {

shell::Json read_as_the_bridge_does(std::string_view payload_json) {
    auto payload = orvenko::read_json(payload_json, {.max_bytes = std::size_t(1) << 30, .max_depth = 1000},
                                      orvenko::LargeIntegers::AsLiterals);
    // Malformed test text throws, so a test's typo fails loudly instead of becoming a call.
    if (!payload) throw std::invalid_argument("test payload is not JSON: " + payload.error().message);
    return std::move(*payload);
}

}  // namespace

PendingCall make_call(std::string name, std::string_view payload_json, std::shared_ptr<shell::App> app,
                      std::string window_label) {
    auto sink = std::make_shared<ReplySink>();
    return PendingCall{
        .call = shell::CommandCall{.name = std::move(name),
                                   .payload = read_as_the_bridge_does(payload_json),
                                   .app = std::move(app),
                                   .window_label = std::move(window_label),
                                   .responder = shell::Responder(sink)},
        .sink = sink,
    };
}

}  // namespace test_support
