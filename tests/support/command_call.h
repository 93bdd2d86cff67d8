#pragma once
// Page calls made by hand: a command call with a payload written as JSON text, and the reply the
// code under test settled it with.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace test_support {

struct Reply {
    bool ok;
    std::string json;  // as the page would receive it

    // The reply's JSON value; a rejection is a JSON string holding the error text.
    shell::Json value() const { return shell::Json::parse(json); }
    bool operator==(const Reply&) const = default;
};

inline void PrintTo(const Reply& reply, std::ostream* out) {
    *out << (reply.ok ? "resolved " : "rejected ") << reply.json;
}

class ReplySink final : public shell::Responder::Sink {
public:
    void settle(bool ok, std::string json) override;

    // The reply if the call has been settled by now.
    std::optional<Reply> reply() const;
    // Blocks until the call is settled, for commands that settle from a task. Gives up only after
    // a long while, so that a call never settled fails the test instead of hanging it.
    std::optional<Reply> wait() const;
    int settle_count() const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_settled;
    std::optional<Reply> m_reply;
    int m_count = 0;
};

struct PendingCall {
    shell::CommandCall call;
    std::shared_ptr<ReplySink> sink;
};

// `payload_json` must be valid JSON text, read as the bridge reads a page's message; the call comes from the window
// `window_label`.
PendingCall make_call(std::string name, std::string_view payload_json, std::shared_ptr<shell::App> app,
                      std::string window_label = "main");

}  // namespace test_support
