#include "app/timers.h"

#include <algorithm>

#include <fmt/format.h>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>

#include "base/log.h"
#include "core/core.h"
#include "core/events.h"
#include "core/startup.h"
#include "core/toast.h"

namespace pavlune {

using Clock = std::chrono::steady_clock;

// The countdown's timer of the runtime, on a strand of its own so that its wait and its
// cancellation never run at the same time on two workers; cancelling it ends a sleep early.
struct Timers::Countdown {
    explicit Countdown(asio::io_context& io) : timer(asio::make_strand(io)) {}
    asio::basic_waitable_timer<Clock, asio::wait_traits<Clock>, asio::strand<asio::io_context::executor_type>> timer;
};

namespace {

// The start instant plus `secs`, or the last instant the clock can hold when that lies beyond it.
Clock::time_point deadline_after(Clock::time_point start, std::uint64_t secs) {
    const auto room = std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - start).count();
    if (secs >= static_cast<std::uint64_t>(room)) return Clock::time_point::max();
    return start + std::chrono::seconds(static_cast<std::chrono::seconds::rep>(secs));
}

}  // namespace

void append_json(std::string& out, const TimerInfo& timer) {
    out += "{\"step\":";
    out += std::to_string(timer.step);
    out += ",\"label\":";
    orvenko::append_json_string(out, timer.label);
    out += ",\"remainingSecs\":";
    out += std::to_string(timer.remaining_secs);
    out += '}';
}

void Timers::start(const std::shared_ptr<shell::App>& app, std::uint32_t step, std::uint64_t secs, std::string label) {
    cancel(step);
    const auto deadline = deadline_after(Clock::now(), secs);
    auto task = std::make_shared<Countdown>(app->runtime().io());
    task->timer.expires_at(deadline);
    std::uint64_t start_id = 0;
    {
        // The entry stands before the countdown can end, even for 0 s: the countdown starts below.
        std::scoped_lock lock(m_mutex);
        start_id = m_next_start++;
        m_entries[step] = TimerEntry{label, deadline, task, start_id};
    }
    shell::Runtime::spawn_on(
        task->timer.get_executor(), fmt::format("countdown of step {}", step),
        [](std::shared_ptr<Timers> timers, std::shared_ptr<shell::App> app, std::shared_ptr<Countdown> task,
           std::uint32_t step, std::uint64_t start_id, std::string label) -> asio::awaitable<void> {
            std::error_code ended;
            co_await task->timer.async_wait(asio::redirect_error(asio::use_awaitable, ended));
            if (ended == asio::error::operation_aborted || !timers->still_running(step, start_id)) co_return;
            countdown_finished(app, step, label);
            timers->remove_own(step, start_id);
        }(shared_from_this(), app, task, step, start_id, std::move(label)));
    orvenko::log::target("pavlune_lib::timers").info("timer start step {} {}s", step, secs);
}

void Timers::countdown_finished(const std::shared_ptr<shell::App>& app, std::uint32_t step, const std::string& label) {
    orvenko::Json payload = orvenko::Json::object();
    payload["label"] = label;
    payload["step"] = step;
    app->emit(orvenko::events::kTimerDone, payload);
    auto core = app->state().get<orvenko::Core>();
    if (core && orvenko::notifications_switched_off(*core)) return;
    orvenko::show_toast_with_action(app, platform::NotificationKind::TimerDone,
                                    fmt::format("\u23f2 Timer done \u2014 step {}", std::uint64_t(step) + 1), label,
                                    [app] { orvenko::show_window(*app, "cook"); });
}

bool Timers::still_running(std::uint32_t step, std::uint64_t start_id) {
    std::scoped_lock lock(m_mutex);
    auto it = m_entries.find(step);
    return it != m_entries.end() && it->second.start_id == start_id;
}

void Timers::remove_own(std::uint32_t step, std::uint64_t start_id) {
    std::scoped_lock lock(m_mutex);
    if (auto it = m_entries.find(step); it != m_entries.end() && it->second.start_id == start_id) m_entries.erase(it);
}

namespace {

// The timer belongs to a worker of the runtime; its cancellation is handed to it there, without
// waiting. A countdown that woke meanwhile finds its entry gone and ends quietly.
void abort_countdown(const std::shared_ptr<Timers::Countdown>& task) {
    asio::post(task->timer.get_executor(), [task] { task->timer.cancel(); });
}

}  // namespace

void Timers::cancel(std::uint32_t step) {
    std::scoped_lock lock(m_mutex);
    auto it = m_entries.find(step);
    if (it == m_entries.end()) return;
    abort_countdown(it->second.task);
    m_entries.erase(it);
}

void Timers::cancel_all() {
    std::scoped_lock lock(m_mutex);
    for (auto& [step, entry] : m_entries) abort_countdown(entry.task);
    m_entries.clear();
}

std::vector<TimerInfo> Timers::list() {
    const auto now = Clock::now();
    std::vector<TimerInfo> timers;
    {
        std::scoped_lock lock(m_mutex);
        timers.reserve(m_entries.size());
        for (const auto& [step, entry] : m_entries) {
            const auto left = entry.deadline > now
                                  ? std::chrono::duration_cast<std::chrono::seconds>(entry.deadline - now).count()
                                  : 0;
            timers.push_back({step, entry.label, static_cast<std::uint64_t>(left)});
        }
    }
    std::ranges::sort(timers, {}, &TimerInfo::step);
    return timers;
}

}  // namespace pavlune
