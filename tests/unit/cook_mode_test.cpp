// Cook mode and step timers through the dispatcher, on a recorded shell with a real runtime, a real
// cache and the stand-in web service in-process.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <thread>

#include "app/app_spec.h"
#include "app/commands.h"
#include "app/dispatch.h"
#include "app/timers.h"
#include "core/core.h"
#include "pavlune/service/service.h"
#include "tests/support/command_call.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_app.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
using orvenko::Json;
using test_support::EmittedEvent;
using test_support::Reply;

// Windows and the timers and cook state are set up for every test, while the Core is managed only
// once use_service runs, so each test picks the service origin before its first command that needs
// the Core.
class CookMode : public ::testing::Test {
protected:
    CookMode() {
        // The cook window is kept so tests can check what was done to it.
        cook_window = app->add_window("cook");
        app->add_window("main");
        app->state().manage(timers);
        app->state().manage(cook);
    }
    // The countdowns' timers belong to the runtime, so they go before it does.
    ~CookMode() override {
        timers->cancel_all();
        // The runtime stops only after every countdown is cancelled.
        app->stop_runtime();
    }

    // Gives the Core an HTTP client for the origin and a database in the test's own folder with no
    // extra schema, then manages it; call this before any command that reads the Core.
    void use_service(const std::string& origin) {
        core->http = orvenko::Http::make(origin, "1.2.3");
        core->db = *orvenko::Db::open(folder.path() / "orvenko.sqlite", {});
        app->state().manage(core);
    }

    Reply call(const std::string& name, const std::string& payload) {
        // Calls are made as if from the "cook" window.
        auto pending = test_support::make_call(name, payload, app, "cook");
        EXPECT_TRUE(pavlune::invoke_dispatch(pending.call));
        // Blocks until the command settles; a call that never settles turns into a failed reply
        // saying so instead of an empty optional.
        return pending.sink->wait().value_or(Reply{false, "\"never settled\""});
    }
    // Assumes the list call succeeds and gives its JSON array.
    Json timers_listed() { return call("timers_list", "{}").value(); }
    // Recorded events with this name, kept in the order they were emitted.
    std::vector<EmittedEvent> events_named(std::string_view name) {
        std::vector<EmittedEvent> found;
        for (auto& event : app->events())
            if (event.name == name) found.push_back(event);
        return found;
    }

    test_support::TempFolder folder;
    std::shared_ptr<test_support::RecordingApp> app = std::make_shared<test_support::RecordingApp>();
    std::shared_ptr<orvenko::Core> core = std::make_shared<orvenko::Core>();
    std::shared_ptr<pavlune::Timers> timers = std::make_shared<pavlune::Timers>();
    std::shared_ptr<pavlune::CookState> cook = std::make_shared<pavlune::CookState>();
    std::shared_ptr<test_support::FakeWindow> cook_window;
};

TEST_F(CookMode, OpenStoresShowsKeepsAwakeAndSendsTheRecipeThenCloseUndoesIt) {
    // The in-process service is started with default options and stays up until the test ends; the
    // test assumes it starts.
    auto service = std::move(*pavlune::service::Service::start({}));
    use_service(service->origin());
    test_support::LogCapture awake("orvenko_core::awake");
    // Nothing is held before the first open.
    EXPECT_EQ(call("cook_current", "{}"), (Reply{true, "null"}));

    auto opened = call("cook_open", R"({"recipeId": "52772"})");

    ASSERT_TRUE(opened.ok) << opened.json;
    const Json recipe = opened.value();
    EXPECT_EQ(recipe["id"], "52772");
    EXPECT_EQ(call("cook_current", "{}").value(), recipe);
    // The cook window is shown, unminimized and focused, in that order.
    EXPECT_EQ(cook_window->actions(), (std::vector<std::string>{"show", "unminimize", "set_focus"}));
    // The recipe event goes only to the cook window and carries the same JSON that cook_current
    // returns.
    EXPECT_EQ(events_named("cook-recipe"), (std::vector<EmittedEvent>{{"cook", "cook-recipe", recipe}}));

    ASSERT_TRUE(call("timer_start", R"({"step": 1, "secs": 300, "label": "Simmer"})").ok);
    // Closing also clears the running timers, which the empty list just after shows.
    EXPECT_EQ(call("cook_close", "{}"), (Reply{true, "null"}));
    EXPECT_EQ(cook_window->actions().back(), "hide");
    EXPECT_EQ(timers_listed(), Json::array());
    EXPECT_EQ(call("cook_current", "{}"), (Reply{true, "null"}));
    // Keep-awake is not available here, which it says once besides.
    std::vector<test_support::LogRecord> switches;
    // The note that keep-awake is unavailable is filtered out, so only the ON and OFF switches are
    // pinned.
    std::ranges::copy_if(awake.records(), std::back_inserter(switches),
                         [](const auto& record) { return !record.text.starts_with("keep-awake cannot "); });
    EXPECT_EQ(switches, (std::vector<test_support::LogRecord>{{spdlog::level::info, "keep-awake ON"},
                                                              {spdlog::level::info, "keep-awake OFF"}}));
}

TEST_F(CookMode, AFailedReadChangesNothing) {
    auto service = std::move(*pavlune::service::Service::start({}));
    use_service(service->origin());
    ASSERT_TRUE(call("cook_open", R"({"recipeId": "52772"})").ok);
    const auto held = call("cook_current", "{}");
    // Counts taken before the failing reads, to show afterwards that none of them grew.
    const auto actions = cook_window->actions().size();
    const auto events = app->events().size();

    // An id of any characters stays one path segment.
    auto missing = call("cook_open", R"({"recipeId": "a/b?c#d e😀"})");
    EXPECT_FALSE(missing.ok);
    // The id is percent-encoded into one path segment: '/' becomes %2F, '?' %3F, '#' %23, the
    // space %20, and each of the emoji's four UTF-8 bytes is encoded on its own.
    EXPECT_THAT(
        missing.value().get<std::string>(),
        ::testing::StartsWith("HTTP 404 for " + service->origin() + "/api/recipe/a%2Fb%3Fc%23d%20e%F0%9F%98%80: "));

    // With the service stopped, the next read fails as a network error, not as an HTTP status.
    service->stop();
    auto offline = call("cook_open", R"({"recipeId": "52773"})");
    EXPECT_FALSE(offline.ok);
    EXPECT_THAT(offline.value().get<std::string>(), ::testing::StartsWith("network error: "));

    // After the 404 and the network error, the recipe held before is still the one held.
    EXPECT_EQ(call("cook_current", "{}"), held);
    EXPECT_EQ(cook_window->actions().size(), actions);
    EXPECT_EQ(events_named("cook-recipe").size(), 1u);
    EXPECT_EQ(app->events().size(), events + 1) << "only the offline flag was announced";

    // A recipe read within seven days opens from the cache while the service is gone.
    EXPECT_TRUE(call("cook_open", R"({"recipeId": "52772"})").ok);
    // Leaves cook mode closed.
    call("cook_close", "{}");
}

TEST_F(CookMode, TimersAreListedByStepWithWholeSecondsLeftAndOneEntryPerStep) {
    // No service is started here; this origin only gives the timer commands a Core to work with.
    use_service("http://127.0.0.1:9");
    // Step 3 is started twice, so "Rest" replaces "Bake" and each step keeps only one entry.
    for (auto [step, label] : {std::pair{3, "Bake"}, std::pair{0, "Chop"}, std::pair{1, "Boil"}, std::pair{3, "Rest"}})
        ASSERT_TRUE(call("timer_start", fmt::format(R"({{"step": {}, "secs": 300, "label": "{}"}})", step, label)).ok);

    // Sorted by step whatever the start order; 300 seconds show as 299 because whole seconds left
    // are rounded down once any time has passed, e.g. 299.98 seconds gives 299.
    EXPECT_EQ(timers_listed(), Json::parse(R"([{"step":0,"label":"Chop","remainingSecs":299},
        {"step":1,"label":"Boil","remainingSecs":299},{"step":3,"label":"Rest","remainingSecs":299}])"));

    ASSERT_TRUE(call("timer_cancel", R"({"step": 1})").ok);
    // Cancelling a step that has no timer still succeeds.
    ASSERT_TRUE(call("timer_cancel", R"({"step": 7})").ok);
    EXPECT_EQ(timers_listed().size(), 2u);
    // A bad argument is refused before the body runs: the running timer of step 3 stays.
    EXPECT_FALSE(call("timer_start", R"({"step": 3, "secs": 5})").ok);
    EXPECT_EQ(timers_listed(), Json::parse(R"([{"step":0,"label":"Chop","remainingSecs":299},
        {"step":3,"label":"Rest","remainingSecs":299}])"));
}

TEST_F(CookMode, AFinishedTimerIsAnnouncedOnceLabelFirstAndLeavesNoEntry) {
    use_service("http://127.0.0.1:9");
    test_support::LogCapture toast("orvenko_core::toast");
    // Zero seconds finishes right away.
    ASSERT_TRUE(call("timer_start", R"({"step": 4, "secs": 0, "label": "Serve"})").ok);
    // A second start of a step replaces the first: one announcement, for the second.
    ASSERT_TRUE(call("timer_start", R"({"step": 2, "secs": 5, "label": "First"})").ok);
    ASSERT_TRUE(call("timer_start", R"({"step": 2, "secs": 1, "label": "Second"})").ok);

    // Polls for up to about three seconds for both announcements, then waits 200 ms more so a late
    // third one, such as from the replaced "First" timer, would be caught.
    for (int i = 0; i < 300 && events_named("timer-done").size() < 2; ++i) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(200ms);
    auto done = events_named("timer-done");
    ASSERT_EQ(done.size(), 2u);
    // The payload serializes with "label" before "step".
    EXPECT_EQ(orvenko::to_json_text(done[0].payload), R"({"label":"Serve","step":4})");
    EXPECT_EQ(orvenko::to_json_text(done[1].payload), R"({"label":"Second","step":2})");
    EXPECT_EQ(timers_listed(), Json::array());
    // Notifications are on (no setting): each finished timer asks for one.
    for (int i = 0; i < 300 && toast.records().size() < 2; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(toast.records().size(), 2u);
}

TEST_F(CookMode, WithNotificationsOffTheEventStillComesAndNoNotification) {
    use_service("http://127.0.0.1:9");
    // A stored "0" turns the notification off while the timer-done event is still emitted.
    ASSERT_TRUE(core->db->set_setting("notifications", "0"));
    test_support::LogCapture toast("orvenko_core::toast");
    // An empty label is accepted.
    ASSERT_TRUE(call("timer_start", R"({"step": 0, "secs": 0, "label": ""})").ok);
    for (int i = 0; i < 300 && events_named("timer-done").empty(); ++i) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(events_named("timer-done").size(), 1u);
    EXPECT_TRUE(toast.records().empty());
}

TEST_F(CookMode, ACancelledTimerSaysNothingAndTheLargestDelayIsHeld) {
    use_service("http://127.0.0.1:9");
    ASSERT_TRUE(call("timer_start", R"({"step": 0, "secs": 1, "label": "Soon"})").ok);
    // The largest u64 is accepted as a delay.
    ASSERT_TRUE(call("timer_start", R"({"step": 1, "secs": 18446744073709551615, "label": "Never"})").ok);
    ASSERT_TRUE(call("timer_cancel", R"({"step": 0})").ok);
    // Outlasts the cancelled one-second timer, so silence shows the cancel took effect.
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(events_named("timer-done").empty());
    auto listed = timers_listed();
    ASSERT_EQ(listed.size(), 1u);
    // After 1.5 seconds more than a billion seconds are still listed, so the huge delay is held
    // rather than cut short.
    EXPECT_GT(listed[0]["remainingSecs"].get<std::uint64_t>(), 1'000'000'000u);
}

}  // namespace
