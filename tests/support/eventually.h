#pragma once
// Polls a condition that another thread or process makes true.

#include <chrono>
#include <thread>

namespace test_support {

// Polls `condition` until it holds or the time-out passes; the time-out only keeps a broken build
// from hanging the run.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    for (auto until = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < until;) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

}  // namespace test_support
