#pragma once
// One request to stay awake as both sides see it: the desktop may grant it at any time, also long
// after it was asked for, and the program may let go of it at any time. Whichever of the two comes
// second hands the grant back, so a grant never outlives the program's wish for it.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/keep_awake.h"
#include "platform/linux/answer_thread.h"

namespace platform::linux_desktop {

class AwakeGrant {
public:
    // Hands the grant back. The owner letting go waits until the desktop has it back, so that an
    // exit right after leaves nothing behind; a grant that came too late is only sent back, from
    // the answer thread, which waits for no one.
    using HandBack = std::move_only_function<void(Wait)>;

    explicit AwakeGrant(WhyNotAwake why_not) : m_why_not(std::move(why_not)) {}

    // The desktop's answers, from the thread that hears them.
    void granted(HandBack hand_back);
    // Passed on while the request is still wanted.
    void not_held(const orvenko::Error& why);

    // Once, by the owner.
    void let_go();

private:
    std::mutex m_mutex;
    bool m_wanted = true;
    HandBack m_held;  // empty until granted
    WhyNotAwake m_why_not;
};

// The request as its caller holds it: dropping it lets go of the grant.
std::unique_ptr<AwakeRequest> held_by_caller(std::shared_ptr<AwakeGrant> grant);

// "{who}: no answer within 5 s".
std::string no_answer_from(std::string_view who);

}  // namespace platform::linux_desktop
