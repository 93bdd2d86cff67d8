// The job scheduler on a clock the tests move: the daily loop's checks, the interval loop's
// period, the time parser and run_job, against a real database file.

#include "core/jobs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "app/dispatch.h"
#include "core/core.h"
#include "tests/support/command_call.h"
#include "tests/support/fake_job_clock.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_app.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
using test_support::at;
using test_support::FakeJobClock;
using test_support::RecordingApp;

// Each row pairs an input with the expected result. Spaces around the text are ignored, including
// the no-break and ideographic spaces. Each field may carry one leading plus sign and any number
// of leading zeros. Hours must be 0–23 and minutes 0–59, with exactly one colon. Inner spaces,
// minus signs, a doubled plus, a missing field and an over-large hour count all give nullopt.
TEST(ParseHhmm, ReadsHoursAndMinutesAndNothingElse) {
    using Time = std::optional<std::pair<unsigned, unsigned>>;
    const std::pair<std::string_view, Time> cases[] = {
        {"09:00", std::pair{9u, 0u}},
        {" 7:5 ", std::pair{7u, 5u}},
        {"07:05", std::pair{7u, 5u}},
        {"+7:+05", std::pair{7u, 5u}},
        {"\u00a07:05\u3000", std::pair{7u, 5u}},
        {"23:59", std::pair{23u, 59u}},
        {"0000000000000000000007:05", std::pair{7u, 5u}},
        {"24:00", std::nullopt},
        {"12:60", std::nullopt},
        {"12", std::nullopt},
        {"12:00:00", std::nullopt},
        {"ab:cd", std::nullopt},
        {"", std::nullopt},
        {"-1:00", std::nullopt},
        {"1 2:00", std::nullopt},
        {"12: 00", std::nullopt},
        {"++1:00", std::nullopt},
        {"4294967296:00", std::nullopt},
        {":", std::nullopt},
    };
    // Both members of the binding are copies. The streamed text quotes the failing input, so the
    // whitespace cases stay readable in the failure message.
    for (auto [text, expected] : cases) EXPECT_EQ(orvenko::parse_hhmm(text), expected) << '"' << text << '"';
}

class Scheduler : public ::testing::Test {
protected:
    // The database is opened in this test's own temp folder before the Core is handed to the app
    // state, because the job bodies reach the database through core.
    Scheduler() {
        core->db = *orvenko::Db::open(folder.path() / "orvenko.sqlite", {});
        app->state().manage(core);
    }
    // The app's runtime is stopped in the destructor body, which runs before the members are
    // destroyed. The job lambdas hold this and touch runs, claimed_before_run, claim_day and core.
    ~Scheduler() override { app->stop_runtime(); }

    // A daily job like the kitchen's dinner idea whose body counts its runs and checks its claim.
    orvenko::JobSpec daily_job(std::optional<std::vector<int>> days = std::nullopt) {
        // A days value of nullopt sets no weekday filter. The run time is read from the
        // notify.dinner_time setting, and 17:00 is used when that setting does not parse.
        return {.name = "dinner-idea",
                .schedule =
                    orvenko::Daily{.days = std::move(days), .time_key = "notify.dinner_time", .default_time = "17:00"},
                .run = [this](std::shared_ptr<shell::App>) -> asio::awaitable<void> {
                    // A true return means a new claim was recorded, so false here means the
                    // scheduler had already claimed claim_day for this job before calling run.
                    claimed_before_run = !core->db->claim_notification("dinner-idea", claim_day);
                    ++runs;
                    co_return;
                }};
    }

    // Starts the loops at `start` and waits until they sleep.
    std::shared_ptr<FakeJobClock> start(std::vector<orvenko::JobSpec> jobs, orvenko::LocalTime start) {
        auto clock = std::make_shared<FakeJobClock>(start);
        // start_jobs is handed the fake clock, so the loops read the time from it and sleep on it.
        orvenko::start_jobs(core->jobs, app, std::move(jobs), clock);
        // Waiting for a sleeper keeps a later advance() from happening before any loop sleeps.
        // EXPECT is used rather than ASSERT because this helper returns a value.
        EXPECT_TRUE(clock->wait_for_sleepers(1));
        return clock;
    }

    test_support::TempFolder folder;
    std::shared_ptr<orvenko::Core> core = std::make_shared<orvenko::Core>();
    std::shared_ptr<RecordingApp> app = std::make_shared<RecordingApp>();
    // These are atomic because the job bodies write them on the app's runtime while the test body
    // reads them.
    std::atomic<int> runs{0};
    std::atomic<bool> claimed_before_run{false};
    // This must name the date the scheduler claims for the check. Tests that start on another day
    // reset it before calling start.
    std::string claim_day = "2026-12-16";
};

// Checks fall 30 s apart from the start, so starting at 16:59:50 puts them at 17:00:20 and
// 17:00:50. Both are inside the due minute. Only the first one runs the job, because the day is
// claimed by then.
TEST_F(Scheduler, ADailyJobRunsOnceAtTheFirstCheckInsideItsMinuteAfterClaimingTheDay) {
    test_support::LogCapture log("orvenko_core::jobs");
    auto clock = start({daily_job()}, at(2026, 12, 16, 16, 59, 50));

    ASSERT_TRUE(clock->advance(30s));  // 17:00:20
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(claimed_before_run);
    ASSERT_TRUE(clock->advance(30s));  // 17:00:50, the same minute
    EXPECT_EQ(runs, 1);
    // A single record shows that the skipped second check logs nothing.
    EXPECT_EQ(log.records(),
              (std::vector<test_support::LogRecord>{{spdlog::level::info, "job dinner-idea (daily 17:00)"}}));
}

// Both schedulers share one database, so the claim written by the first run is seen after the
// restart.
TEST_F(Scheduler, ARestartInsideTheMinuteAfterTheRunDoesNotRunAgain) {
    auto first = start({daily_job()}, at(2026, 12, 16, 16, 59, 50));
    ASSERT_TRUE(first->advance(30s));
    ASSERT_EQ(runs, 1);

    // The program starts again at 17:00:05 on the same day; its first check is at 17:00:35.
    auto second = std::make_shared<FakeJobClock>(at(2026, 12, 16, 17, 0, 5));
    orvenko::start_jobs(core->jobs, app, {daily_job()}, second);
    ASSERT_TRUE(second->wait_for_sleepers(1));
    // A 60 s advance crosses the checks at 17:00:35 and 17:01:05. The first is inside the minute
    // but finds the day already claimed. The second is past the minute.
    ASSERT_TRUE(second->advance(60s));
    EXPECT_EQ(runs, 1);
}

TEST_F(Scheduler, NotificationsOffSkipTheCheckAndBackOnTheNextCheckInTheMinuteRuns) {
    // With notifications set to "0", the 17:00:20 check is skipped.
    ASSERT_TRUE(core->db->set_setting("notifications", "0"));
    auto clock = start({daily_job()}, at(2026, 12, 16, 16, 59, 50));
    ASSERT_TRUE(clock->advance(30s));  // 17:00:20
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(core->db->claim_notification("other-job", claim_day)) << "nothing was recorded meanwhile";

    // The setting is read at each check, so turning it back on before 17:00:50 lets that check,
    // still in the due minute, run the job.
    ASSERT_TRUE(core->db->set_setting("notifications", "1"));
    ASSERT_TRUE(clock->advance(30s));  // 17:00:50
    EXPECT_EQ(runs, 1);
}

TEST_F(Scheduler, TheTimeSettingIsReadAtEachCheckAndFallsBackWhenItDoesNotParse) {
    struct Case {
        std::string setting;
        orvenko::LocalTime due;
    };
    // Each case starts 10 s before its due minute, so one 30 s advance reaches it. "7:5" parses to
    // 07:05. "25:00" and the empty text fail to parse and fall back to 17:00. Each case uses its
    // own day so that earlier claims in the shared database cannot block it.
    const Case cases[] = {
        {"7:5", at(2026, 12, 16, 7, 4, 50)},
        {"25:00", at(2026, 12, 17, 16, 59, 50)},
        {"", at(2026, 12, 18, 16, 59, 50)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        // The counter is shared by all cases, so it is reset for each one.
        runs = 0;
        // date_text of the due date keeps the lambda's claim check on the same day that the
        // scheduler claims.
        claim_day = orvenko::date_text(at(c.due.year, c.due.month, c.due.day, 0, 0));
        ASSERT_TRUE(core->db->set_setting("notify.dinner_time", c.setting));
        auto clock = start({daily_job()}, c.due);
        ASSERT_TRUE(clock->advance(30s));
        EXPECT_EQ(runs, 1);
    }
}

// The desktop's zone changes between two checks (the user travels, or a new rule takes effect):
// the next check already reads the new local time.
TEST_F(Scheduler, AChangeOfTimeZoneCountsAtTheNextCheck) {
    // The destructor unsets TZ and calls tzset, which makes the C library read the variable again.
    // It runs even when an ASSERT leaves the test early, so later tests get the default zone back.
    struct RestoreZone {
        ~RestoreZone() {
            unsetenv("TZ");
            tzset();
        }
    } restore;
    // "UTC0" is a POSIX zone string with no offset from UTC.
    setenv("TZ", "UTC0", 1);
    // 2026-12-16 15:59:50 UTC: 15:59:50 by UTC, 16:59:50 an hour east of it.
    auto clock = FakeJobClock::in_system_zone(1'797'436'790);
    orvenko::start_jobs(core->jobs, app, {daily_job()}, clock);
    ASSERT_TRUE(clock->wait_for_sleepers(1));

    // 16:00:20 UTC is a full hour before the due minute under the first zone.
    ASSERT_TRUE(clock->advance(30s));  // 16:00:20 by UTC
    EXPECT_EQ(runs, 0);
    setenv("TZ", "EAST-1", 1);
    ASSERT_TRUE(clock->advance(30s));  // 17:00:50 by the new zone
    EXPECT_EQ(runs, 1);
}

// With days 5 and 6, a full minute of checks on the Friday leaves runs at 0, while the Saturday's
// first check runs the job.
TEST_F(Scheduler, AWeekdayListKeepsTheJobToThoseDays) {
    // 2026-12-18 is a Friday, the 19th a Saturday.
    auto friday = start({daily_job(std::vector{5, 6})}, at(2026, 12, 18, 16, 59, 50));
    ASSERT_TRUE(friday->advance(60s));
    EXPECT_EQ(runs, 0);
    // The claim check moves to the Saturday, the day the second scheduler claims.
    claim_day = "2026-12-19";
    auto saturday = start({daily_job(std::vector{5, 6})}, at(2026, 12, 19, 16, 59, 50));
    ASSERT_TRUE(saturday->advance(30s));
    EXPECT_EQ(runs, 1);
}

// The first run comes 20 s after the start and later runs come 21 600 s after each run. The 19 s +
// 1 s and 21 599 s + 1 s steps pin each edge to the exact second.
TEST_F(Scheduler, AnIntervalJobRunsAfterItsFirstDelayThenAPeriodAfterEachRun) {
    test_support::LogCapture log("orvenko_core::jobs");
    orvenko::JobSpec refresh{.name = "daily-refresh",
                             .schedule = orvenko::Interval{.first = 20s, .every = 21'600s},
                             .run = [this](std::shared_ptr<shell::App>) -> asio::awaitable<void> {
                                 ++runs;
                                 co_return;
                             }};
    auto clock = start({refresh}, at(2026, 12, 16, 12, 0, 0));

    ASSERT_TRUE(clock->advance(19s));
    EXPECT_EQ(runs, 0);
    ASSERT_TRUE(clock->advance(1s));
    EXPECT_EQ(runs, 1);
    ASSERT_TRUE(clock->advance(21'599s));
    EXPECT_EQ(runs, 1);
    ASSERT_TRUE(clock->advance(1s));
    EXPECT_EQ(runs, 2);
    // Contains only requires the interval record to be among those captured.
    EXPECT_THAT(log.records(),
                ::testing::Contains(test_support::LogRecord{spdlog::level::info, "job daily-refresh (interval)"}));
}

TEST_F(Scheduler, RunJobRunsAJobByNameAtOnceAndNamesAnUnknownOne) {
    // The day is claimed before the scheduler starts. The run that follows shows that run_job does
    // not check the claim.
    ASSERT_TRUE(core->db->claim_notification("dinner-idea", claim_day)) << "it already ran today";
    auto clock = start({daily_job()}, at(2026, 12, 16, 12, 0, 0));
    // The known id replies with success. The unknown id replies with failure and names itself.
    for (auto [id, reply] : {std::pair{"dinner-idea", test_support::Reply{true, R"("Ran “dinner-idea”")"}},
                             std::pair{"nope", test_support::Reply{false, R"("Unknown job “nope”")"}}}) {
        // The arguments are built as JSON text by concatenation, which only works because neither
        // id contains a quote.
        auto pending = test_support::make_call("run_job", std::string(R"({"id": ")") + id + "\"}", app);
        ASSERT_TRUE(pavlune::invoke_dispatch(pending.call));
        EXPECT_EQ(pending.sink->wait(), reply);
    }
    // One run shows that only the known id ran the job and that the loop did nothing at 12:00.
    EXPECT_EQ(runs, 1);
}

}  // namespace
