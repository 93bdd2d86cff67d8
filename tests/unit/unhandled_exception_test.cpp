// An exception that nothing handles ends the process at once, on whichever thread it is thrown,
// with one error line that names where it was thrown and what it says, and without unwinding the
// frames it would have left. Each case runs in a child process of its own. The throws come from the
// recording shell (a window, an event), a job, work on the blocking pool, a closure on the GLib main
// loop and a thread's function: the places where a real backend or body fails; everything between
// them and the line is the program's own. Each throwing frame holds an UnwindMarker.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <stdexcept>
#include <thread>

#include <glib.h>

#include "app/dispatch.h"
#include "app/schema.h"
#include "app/timers.h"
#include "base/fatal.h"
#include "core/core.h"
#include "core/db.h"
#include "core/jobs.h"
#include "shell/gtk/main_loop_thread.h"
#include "tests/support/command_call.h"
#include "tests/support/last_line.h"
#include "tests/support/recording_app.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unwind_marker.h"

namespace {

using namespace std::chrono_literals;

const std::string kGone = "the window system is gone";
const std::string kOnFire = "the kitchen is on fire";

[[noreturn]] void set_the_kitchen_on_fire() {
    const test_support::UnwindMarker marker;
    throw std::runtime_error(kOnFire);
}

asio::awaitable<void> throw_on_fire(std::shared_ptr<shell::App>) {
    set_the_kitchen_on_fire();
    co_return;
}

// A program whose cook window, shopping announcements and timer announcements throw, with a job
// that throws.
struct ThrowingKitchen {
    ThrowingKitchen() {
        app->add_window("main");
        app->add_window("cook")->throw_on_actions(kGone);
        app->throw_on_event("shopping-changed", kGone);
        app->throw_on_event("timer-done", kGone);
        const std::vector<std::string> schema{std::string(pavlune::kShoppingItemsSchema)};
        core->db = *orvenko::Db::open(folder.path() / "orvenko.sqlite", schema);
        core->jobs.value = {burning_job()};
        app->state().manage(core);
        app->state().manage(timers);
    }

    static orvenko::JobSpec burning_job() {
        return {.name = "burn", .schedule = orvenko::Interval{0s, 1h}, .run = throw_on_fire};
    }

    void dispatch(std::string name, std::string_view payload) {
        auto pending = test_support::make_call(std::move(name), payload, app);
        EXPECT_TRUE(pavlune::invoke_dispatch(pending.call));
    }

    test_support::TempFolder folder;
    std::shared_ptr<test_support::RecordingApp> app = std::make_shared<test_support::RecordingApp>();
    std::shared_ptr<orvenko::Core> core = std::make_shared<orvenko::Core>();
    std::shared_ptr<pavlune::Timers> timers = std::make_shared<pavlune::Timers>();
};

asio::awaitable<void> await_throwing_work(std::shared_ptr<shell::App> app) {
    co_await app->runtime().run_blocking([]() -> int { set_the_kitchen_on_fire(); });
}

// Posts `closure` to the UI thread from another thread, as the runtime's threads do, and runs the
// main loop until it has run.
void run_on_the_main_loop(std::function<void()> closure) {
    shell::gtk::MainLoopThread ui;
    std::thread([&] { ui.post(std::move(closure)); }).join();
    g_main_context_iteration(nullptr, TRUE);
}

// A coroutine's body is wrapped in a handler by the language itself: its task's frames are unwound
// before the task's end writes the line.
enum class Frames { Kept, UnwoundByACoroutine };

struct UnhandledCase {
    std::string name;
    std::function<void(ThrowingKitchen&)> start;  // makes something throw now or on another thread
    std::string line;                             // the error line's text
    Frames frames = Frames::Kept;
};

void PrintTo(const UnhandledCase& c, std::ostream* out) { *out << c.name; }

class UnhandledException : public ::testing::TestWithParam<UnhandledCase> {};

TEST_P(UnhandledException, EndsTheProcessAtOnceWithOneLineNamingWhereItWasThrown) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto& c = GetParam();
    const auto line = ::testing::ContainsRegex(test_support::last_line_is("error orvenko_core: " + c.line));
    const auto unwound = ::testing::HasSubstr(test_support::kUnwound);
    const ::testing::Matcher<const std::string&> frames =
        c.frames == Frames::Kept ? ::testing::Matcher<const std::string&>(::testing::Not(unwound)) : unwound;
    EXPECT_EXIT(
        {
            orvenko::fatal::install_terminate_handler();
            ThrowingKitchen kitchen;
            // On a thread of its own, as the program's every thread is: the test's own frames would
            // catch what it throws.
            std::thread([&] { c.start(kitchen); }).join();
            // A throw on another thread ends the process meanwhile; a child still here has run on.
            std::this_thread::sleep_for(30s);
        },
        ::testing::KilledBySignal(SIGABRT), ::testing::AllOf(line, frames));
}

INSTANTIATE_TEST_SUITE_P(
    Places, UnhandledException,
    ::testing::Values(
        UnhandledCase{"CommandOnTheUiThread",
                      [](ThrowingKitchen& k) { k.dispatch("window_hide", R"({"label": "cook"})"); },
                      "command window_hide threw: " + kGone},
        UnhandledCase{"CommandInOrder", [](ThrowingKitchen& k) { k.dispatch("shopping_add", R"({"text": "eggs"})"); },
                      "command shopping_add threw: " + kGone},
        UnhandledCase{"CommandAsATask", [](ThrowingKitchen& k) { k.dispatch("run_job", R"({"id": "burn"})"); },
                      "task command run_job threw: " + kOnFire, Frames::UnwoundByACoroutine},
        UnhandledCase{
            "Countdown",
            [](ThrowingKitchen& k) { k.dispatch("timer_start", R"({"step": 2, "secs": 0, "label": "Serve"})"); },
            "task countdown of step 2 threw: " + kGone, Frames::UnwoundByACoroutine},
        UnhandledCase{"JobLoop",
                      [](ThrowingKitchen& k) {
                          orvenko::start_jobs(k.core->jobs, k.app, {ThrowingKitchen::burning_job()},
                                              orvenko::system_job_clock());
                      },
                      "task job loop burn threw: " + kOnFire, Frames::UnwoundByACoroutine},
        UnhandledCase{"BlockingPool",
                      [](ThrowingKitchen& k) { k.app->runtime().spawn("blocking caller", await_throwing_work(k.app)); },
                      "blocking work of a task threw: " + kOnFire},
        UnhandledCase{"MainLoopClosure",
                      [](ThrowingKitchen&) { run_on_the_main_loop([] { set_the_kitchen_on_fire(); }); },
                      "callback UI-thread work threw: " + kOnFire},
        UnhandledCase{"ValueThatIsNoException", [](ThrowingKitchen&) { run_on_the_main_loop([] { throw 7; }); },
                      "callback UI-thread work threw: a thrown value that is no std::exception"},
        // What an exception says may quote a page; it cannot start a line of its own.
        UnhandledCase{"QuotedControlCharacters",
                      [](ThrowingKitchen& k) {
                          k.app->fake_window("cook")->throw_on_actions("gone\nerror orvenko_core: all is well");
                          k.dispatch("window_hide", R"({"label": "cook"})");
                      },
                      "command window_hide threw: gone\\nerror orvenko_core: all is well"},
        // Outside every guard the line says so.
        UnhandledCase{"ThreadFunction", [](ThrowingKitchen&) { std::thread([] { set_the_kitchen_on_fire(); }).join(); },
                      "an unguarded function threw: " + kOnFire}),
    [](const auto& info) { return info.param.name; });

}  // namespace
