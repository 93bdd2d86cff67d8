#include "core/jobs.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <limits>

#include <fmt/format.h>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "base/log.h"
#include "base/utf8.h"
#include "core/core.h"
#include "core/toast.h"

namespace orvenko {

namespace {

using namespace std::chrono_literals;

constexpr auto kDailyCheckEvery = 30s;

spdlog::logger& jobs_log() { return log::target("orvenko_core::jobs"); }

class SystemJobClock final : public JobClock {
public:
    LocalTime now() override { return local_time_at(std::time(nullptr)); }

    asio::awaitable<void> sleep(std::chrono::milliseconds duration) override {
        asio::steady_timer timer(co_await asio::this_coro::executor, duration);
        co_await timer.async_wait(asio::use_awaitable);
    }
};

// One or more decimal digits, optionally after one "+", that fit 32 bits.
std::optional<unsigned> parse_clock_number(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

asio::awaitable<void> interval_loop(std::shared_ptr<shell::App> app, JobSpec job, Interval schedule,
                                    std::shared_ptr<JobClock> clock) {
    co_await clock->sleep(schedule.first);
    for (;;) {
        jobs_log().info("job {} (interval)", job.name);
        co_await job.run(app);
        co_await clock->sleep(schedule.every);
    }
}

asio::awaitable<void> daily_loop(std::shared_ptr<shell::App> app, JobSpec job, Daily schedule,
                                 std::shared_ptr<JobClock> clock) {
    for (;;) {
        co_await clock->sleep(kDailyCheckEvery);
        auto core = app->state().get<Core>();
        if (!core || notifications_switched_off(*core)) continue;
        auto due = claim_daily_run(*core, job.name, schedule, clock->now());
        if (!due) continue;
        jobs_log().info("job {} (daily {})", job.name, *due);
        co_await job.run(app);
    }
}

}  // namespace

std::string date_text(const LocalTime& time) {
    return fmt::format("{:04}-{:02}-{:02}", time.year, time.month, time.day);
}

LocalTime local_time_of(const std::tm& time) {
    return LocalTime{.year = time.tm_year + 1900,
                     .month = time.tm_mon + 1,
                     .day = time.tm_mday,
                     .weekday = (time.tm_wday + 6) % 7,
                     .hour = time.tm_hour,
                     .minute = time.tm_min,
                     .second = time.tm_sec};
}

LocalTime local_time_at(std::time_t instant) {
    // localtime_r keeps the zone it first read for the life of the process; tzset reads TZ, or
    // /etc/localtime when the file has changed, again.
    tzset();
    std::tm local{};
    localtime_r(&instant, &local);
    return local_time_of(local);
}

std::shared_ptr<JobClock> system_job_clock() { return std::make_shared<SystemJobClock>(); }

std::optional<std::pair<unsigned, unsigned>> parse_hhmm(std::string_view text) {
    text = utf8::trim_white_space(text);
    auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    auto hour = parse_clock_number(text.substr(0, colon));
    auto minute = parse_clock_number(text.substr(colon + 1));
    if (!hour || !minute || *hour >= 24 || *minute >= 60) return std::nullopt;
    return std::pair{*hour, *minute};
}

std::optional<std::string> claim_daily_run(Core& core, const std::string& name, const Daily& schedule,
                                           const LocalTime& now) {
    if (schedule.days && std::ranges::find(*schedule.days, now.weekday) == schedule.days->end()) return std::nullopt;
    std::string time = core.db->get_setting(schedule.time_key).value_or(schedule.default_time);
    auto at = parse_hhmm(time);
    if (!at) at = parse_hhmm(schedule.default_time);
    if (!at || static_cast<int>(at->first) != now.hour || static_cast<int>(at->second) != now.minute)
        return std::nullopt;
    // The day is claimed before the job runs, so a job that fails is not tried again that day.
    if (!core.db->claim_notification(name, date_text(now))) return std::nullopt;
    return time;
}

void start_jobs(Guarded<std::vector<JobSpec>>& core_jobs, std::shared_ptr<shell::App> app, std::vector<JobSpec> jobs,
                std::shared_ptr<JobClock> clock) {
    {
        std::scoped_lock lock(core_jobs.mutex);
        core_jobs.value = jobs;
    }
    for (auto& job : jobs) {
        if (const auto* interval = std::get_if<Interval>(&job.schedule))
            app->runtime().spawn("job loop " + job.name, interval_loop(app, job, *interval, clock));
        else
            app->runtime().spawn("job loop " + job.name, daily_loop(app, job, std::get<Daily>(job.schedule), clock));
    }
}

asio::awaitable<Result<std::string>> run_job(std::shared_ptr<shell::App> app, Core& core, std::string id) {
    std::optional<JobSpec> job;
    {
        std::scoped_lock lock(core.jobs.mutex);
        auto it = std::ranges::find(core.jobs.value, id, &JobSpec::name);
        if (it != core.jobs.value.end()) job = *it;
    }
    if (!job) co_return fail(fmt::format("Unknown job \u201c{}\u201d", id));
    co_await job->run(std::move(app));
    co_return fmt::format("Ran \u201c{}\u201d", job->name);
}

}  // namespace orvenko
