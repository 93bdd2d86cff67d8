#pragma once
// Step timers: one countdown per step number of the recipe being cooked, run on the runtime (a
// timer of the runtime each, no thread), announced with "timer-done" and a notification when they
// run out.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "shell/shell.h"

namespace pavlune {

struct TimerInfo {
    std::uint32_t step = 0;
    std::string label;
    std::uint64_t remaining_secs = 0;
};

// {"step", "label", "remainingSecs"}, in that order.
void append_json(std::string& out, const TimerInfo& timer);

class Timers : public std::enable_shared_from_this<Timers> {
public:
    // Replaces a running timer of the same step. The object must be held by a shared_ptr (it is
    // shared state), which every countdown keeps. A deadline beyond the monotonic clock's range is
    // moved to the last instant it can hold. UI thread.
    void start(const std::shared_ptr<shell::App>& app, std::uint32_t step, std::uint64_t secs, std::string label);
    void cancel(std::uint32_t step);
    void cancel_all();
    // Sorted by step; whole seconds left, rounded down.
    std::vector<TimerInfo> list();

    struct Countdown;

private:
    struct TimerEntry {
        std::string label;
        std::chrono::steady_clock::time_point deadline;
        std::shared_ptr<Countdown> task;
        // Which start made the entry, so that a finishing countdown removes only its own.
        std::uint64_t start_id = 0;
    };

    // Called by a countdown once its sleep has ended: true while its own entry still stands, i.e.
    // it was not cancelled meanwhile.
    bool still_running(std::uint32_t step, std::uint64_t start_id);
    void remove_own(std::uint32_t step, std::uint64_t start_id);
    static void countdown_finished(const std::shared_ptr<shell::App>& app, std::uint32_t step,
                                   const std::string& label);

    std::mutex m_mutex;
    std::unordered_map<std::uint32_t, TimerEntry> m_entries;
    std::uint64_t m_next_start = 1;
};

}  // namespace pavlune
