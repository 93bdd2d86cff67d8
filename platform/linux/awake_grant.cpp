#include "platform/linux/awake_grant.h"

#include <chrono>
#include <utility>

#include <fmt/format.h>

namespace platform::linux_desktop {

namespace {

// Long enough for an answer the desktop has already sent, and within what an orderly exit waits.
constexpr auto kAnswerAtLetGo = std::chrono::seconds(1);

class LetsGoWhenDropped final : public AwakeRequest {
public:
    explicit LetsGoWhenDropped(std::shared_ptr<AwakeGrant> grant) : m_grant(std::move(grant)) {}
    ~LetsGoWhenDropped() override { m_grant->let_go(); }

private:
    std::shared_ptr<AwakeGrant> m_grant;
};

}  // namespace

void AwakeGrant::granted(HandBack hand_back) {
    {
        std::scoped_lock lock(m_mutex);
        m_answered = true;
        if (m_wanted) {
            m_held = std::move(hand_back);
            m_answer_came.notify_all();
            return;
        }
    }
    hand_back(Wait::No);
}

void AwakeGrant::refused(const orvenko::Error& why) {
    std::scoped_lock lock(m_mutex);
    m_answered = true;
    tell_locked(why);
    m_answer_came.notify_all();
}

void AwakeGrant::late(const orvenko::Error& why) {
    std::scoped_lock lock(m_mutex);
    tell_locked(why);
}

void AwakeGrant::tell_locked(const orvenko::Error& why) {
    if (m_wanted) m_why_not(why);
}

void AwakeGrant::let_go() {
    HandBack held;
    {
        std::unique_lock lock(m_mutex);
        m_answer_came.wait_for(lock, kAnswerAtLetGo, [this] { return m_answered; });
        m_wanted = false;
        held = std::exchange(m_held, nullptr);
    }
    if (held) held(Wait::ForAnswer);
}

std::unique_ptr<AwakeRequest> held_by_caller(std::shared_ptr<AwakeGrant> grant) {
    return std::make_unique<LetsGoWhenDropped>(std::move(grant));
}

std::string no_answer_from(std::string_view who) {
    return fmt::format("{}: no answer within {} s", who, kAnswerPatience.count());
}

}  // namespace platform::linux_desktop
