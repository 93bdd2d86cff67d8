// What a command body or a background task that throws comes to: the page's call is rejected with
// the reason, one error line says so, the task's own state is put right, and the program runs on.
// The throws come from the recording shell (a window, an event) and from a job, the places where a
// real backend or body fails; everything between them and the page is the program's own.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include "app/dispatch.h"
#include "app/schema.h"
#include "app/timers.h"
#include "core/core.h"
#include "core/db.h"
#include "tests/support/command_call.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_app.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
using shell::Json;
using test_support::LogCapture;
using test_support::LogRecord;
using test_support::Reply;

Reply rejected(std::string_view text) { return {false, orvenko::to_json_text(Json(text))}; }

const std::string kGone = "the window system is gone";
const std::string kOnFire = "the kitchen is on fire";

// A program whose cook window, shopping announcements and timer announcements throw, with a job
// that throws and one that does not.
class ThrowingKitchen : public ::testing::Test {
protected:
    ThrowingKitchen() {
        app->add_window("main");
        app->add_window("cook")->throw_on_actions(kGone);
        app->throw_on_event("shopping-changed", kGone);
        app->throw_on_event("timer-done", kGone);
        const std::vector<std::string> schema{std::string(pavlune::kShoppingItemsSchema)};
        core->db = *orvenko::Db::open(folder.path() / "orvenko.sqlite", schema);
        core->jobs.value = {
            {.name = "burn",
             .schedule = orvenko::Interval{1h, 1h},
             .run = [](std::shared_ptr<shell::App>) -> asio::awaitable<void> { throw std::runtime_error(kOnFire); }},
            {.name = "ok",
             .schedule = orvenko::Interval{1h, 1h},
             .run = [](std::shared_ptr<shell::App>) -> asio::awaitable<void> { co_return; }},
        };
        app->state().manage(core);
        app->state().manage(timers);
    }
    // The countdowns' timers belong to the runtime, so they go before it does.
    ~ThrowingKitchen() override {
        timers->cancel_all();
        app->stop_runtime();
    }

    Reply call(const std::string& name, const std::string& payload) {
        auto pending = test_support::make_call(name, payload, app);
        EXPECT_TRUE(pavlune::invoke_dispatch(pending.call));
        auto reply = pending.sink->wait();
        app->wait_for_in_order_work();
        EXPECT_EQ(pending.sink->settle_count(), 1);
        return reply.value_or(Reply{false, "\"never settled\""});
    }

    test_support::TempFolder folder;
    std::shared_ptr<test_support::RecordingApp> app = std::make_shared<test_support::RecordingApp>();
    std::shared_ptr<orvenko::Core> core = std::make_shared<orvenko::Core>();
    std::shared_ptr<pavlune::Timers> timers = std::make_shared<pavlune::Timers>();
};

struct ThrowingCall {
    std::string how;  // how the command runs
    std::string name;
    std::string payload;
    std::string thrown;
    // A call that takes the same road afterwards, and its answer: the road is still open.
    std::string next_name;
    std::string next_payload;
    Reply next_reply;
};

void PrintTo(const ThrowingCall& c, std::ostream* out) { *out << c.how << " " << c.name; }

class ThrowingCommand : public ThrowingKitchen, public ::testing::WithParamInterface<ThrowingCall> {};

TEST_P(ThrowingCommand, IsRejectedWithTheReasonInOneErrorLineAndTheRoadStaysOpen) {
    const auto& c = GetParam();
    LogCapture log("orvenko_core::commands");
    const std::string text = "command " + c.name + " failed: " + c.thrown;

    EXPECT_EQ(call(c.name, c.payload), rejected(text));
    EXPECT_EQ(call(c.next_name, c.next_payload), c.next_reply);

    EXPECT_EQ(log.records(), (std::vector<LogRecord>{{spdlog::level::err, text}}));
}

INSTANTIATE_TEST_SUITE_P(
    Roads, ThrowingCommand,
    ::testing::Values(ThrowingCall{"on the UI thread", "window_hide", R"({"label": "cook"})", kGone, "window_hide",
                                   R"({"label": "main"})", Reply{true, "null"}},
                      ThrowingCall{"in order", "shopping_add", R"({"text": "eggs"})", kGone, "settings_set",
                                   R"({"key": "k", "value": "v"})", Reply{true, "null"}},
                      ThrowingCall{"as a task", "run_job", R"({"id": "burn"})", kOnFire, "run_job", R"({"id": "ok"})",
                                   Reply{true, R"("Ran “ok”")"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(ThrowingKitchen, ACountdownThatThrowsIsLoggedAndLeavesTheTimersList) {
    LogCapture log("orvenko_core");
    ASSERT_EQ(call("timer_start", R"({"step": 2, "secs": 0, "label": "Serve"})"), (Reply{true, "null"}));
    ASSERT_EQ(call("timer_start", R"({"step": 5, "secs": 3600, "label": "Rest"})"), (Reply{true, "null"}));

    std::vector<std::uint32_t> steps;
    for (int i = 0; i < 1000; ++i) {
        steps.clear();
        for (const auto& timer : call("timers_list", "{}").value()) steps.push_back(timer["step"]);
        if (steps.size() < 2) break;
        std::this_thread::sleep_for(10ms);
    }

    EXPECT_THAT(steps, ::testing::ElementsAre(5));
    EXPECT_EQ(log.records(), (std::vector<LogRecord>{{spdlog::level::err, "countdown of step 2 failed: " + kGone}}));
}

// Work on the blocking pool that throws hands the exception to the task that awaits it, where the
// command's boundary sees it, and the pool takes the next piece of work.
TEST(BlockingPool, WorkThatThrowsRethrowsInTheAwaitingTaskAndThePoolWorksOn) {
    shell::Runtime runtime(1, 1);
    auto await_on_pool = [&runtime](bool fail) {
        return asio::co_spawn(
            runtime.io(),
            [&runtime, fail]() -> asio::awaitable<int> {
                co_return co_await runtime.run_blocking([fail] {
                    if (fail) throw std::runtime_error(kOnFire);
                    return 7;
                });
            },
            asio::use_future);
    };

    auto failed = await_on_pool(true);
    EXPECT_THAT([&failed] { failed.get(); }, ::testing::ThrowsMessage<std::runtime_error>(kOnFire));
    EXPECT_EQ(await_on_pool(false).get(), 7);
}

}  // namespace
