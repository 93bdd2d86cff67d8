#pragma once
// One request to stay awake as both sides see it: the desktop may grant it at any time, also long
// after it was asked for, and the program may let go of it at any time. Whichever of the two comes
// second hands the grant back, so a grant never outlives the program's wish for it.

#include <condition_variable>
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

    // The desktop's answers, from the thread that hears them: the grant, or that none will come.
    void granted(HandBack hand_back);
    void refused(const orvenko::Error& why);
    // No answer yet, though one may still come. Passed on while the request is still wanted.
    void late(const orvenko::Error& why);

    // Once, by the owner. An answer already on its way is waited for a moment, so that a grant
    // the desktop has just sent is handed back here too, before an exit that may follow.
    void let_go();

private:
    void tell_locked(const orvenko::Error& why);

    std::mutex m_mutex;
    std::condition_variable m_answer_came;
    bool m_answered = false;
    bool m_wanted = true;
    HandBack m_held;  // empty until granted
    WhyNotAwake m_why_not;
};

// The request as its caller holds it: dropping it lets go of the grant.
std::unique_ptr<AwakeRequest> held_by_caller(std::shared_ptr<AwakeGrant> grant);

// "{who}: no answer within 5 s".
std::string no_answer_from(std::string_view who);

}  // namespace platform::linux_desktop
