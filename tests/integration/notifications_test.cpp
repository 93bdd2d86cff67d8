// Notifications on the private session bus: a recording notification server for the exact
// requests and clicks, one that answers late or never, and dunst as a real server that a user's
// click goes through.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/timers.h"
#include "app_process.h"
#include "bus_service.h"
#include "core/commands.h"
#include "core/db.h"
#include "core/toast.h"
#include "recording_notifications.h"
#include "tests/support/log_capture.h"
#include "tests/support/program_identity.h"
#include "tests/support/recording_app.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
using test_support::BusService;
using test_support::EmittedEvent;
using test_support::NotifyCall;
using test_support::RecordingApp;
using test_support::RecordingNotificationServer;
using Answers = RecordingNotificationServer::Answers;

// Runs the default main context, where clicks are delivered, until `condition` holds.
template <class Condition>
bool delivered(Condition condition, std::chrono::milliseconds timeout = 10s) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        while (g_main_context_iteration(nullptr, FALSE)) {}
        if (condition()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// A click is only known once the program has the server's id for it, which it logs right after;
// a test clicking before that would race the reply.
bool registered(const test_support::LogCapture& toasts, std::size_t count) {
    return delivered([&] { return toasts.records().size() == count; });
}

std::size_t threads_of_this_process() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// No icon theme in the session's data folders has the program's icon, whatever this machine has
// installed, so its notifications name the picture the build made: the user's folder is the
// session's own, and the system's are set to it too, before GLib first reads them (once for the
// process).
const bool kNoThemeHasTheProgramsIcon = [] {
    const char* user = std::getenv("XDG_DATA_HOME");
    return user && setenv("XDG_DATA_DIRS", user, 1) == 0;
}();

class Notifications : public ::testing::Test {
protected:
    Notifications() {
        EXPECT_TRUE(kNoThemeHasTheProgramsIcon) << "the test runs in a session with a data folder of its own";
        test_support::install_program_identity();
        main = app->add_window("main");
    }

    std::shared_ptr<RecordingApp> app = std::make_shared<RecordingApp>();
    std::shared_ptr<test_support::FakeWindow> main;
};

TEST_F(Notifications, TheTitleIsPlainAndTheBodyIsEscapedOnlyForAServerThatReadsMarkup) {
    for (bool markup : {false, true}) {
        SCOPED_TRACE(markup ? "body-markup" : "plain body");
        RecordingNotificationServer server({.body_markup = markup});
        ASSERT_TRUE(server.owned());
        test_support::LogCapture log("orvenko_core::toast");

        orvenko::show_toast(app, "Soup <b>& bread</b>", "1 < 2 & 3 > 2", "/recipe?id=7");

        ASSERT_TRUE(delivered([&] { return !server.calls().empty(); }));
        auto call = server.calls().front();
        EXPECT_EQ(call.app_name, "Pavlune");
        EXPECT_EQ(call.summary, "Soup <b>& bread</b>");
        EXPECT_EQ(call.body, markup ? "1 &lt; 2 &amp; 3 &gt; 2" : "1 < 2 & 3 > 2");
        EXPECT_EQ(call.actions, (std::vector<std::string>{"default", ""}));
        EXPECT_EQ(call.desktop_entry, "com.orvenko.pavlune");
        EXPECT_TRUE(delivered([&] {
            return log.records() ==
                   std::vector<test_support::LogRecord>{{spdlog::level::info, "toast: Soup <b>& bread</b>"}};
        }));
    }
}

// The icon is the picture the build made, since no icon theme of the session has the program's.
// Every kind is an ordinary notification that the server shows for its own usual time.
TEST_F(Notifications, EachKindNamesTheProgramsIconASoundAndIsOrdinary) {
    RecordingNotificationServer server;
    test_support::LogCapture toasts("orvenko_core::toast");
    test_support::TempFolder folder;
    auto core = std::make_shared<orvenko::Core>();
    core->db = *orvenko::Db::open(folder.path() / "orvenko.sqlite", {});
    core->product.brand = "Pavlune";
    app->state().manage(core);
    const std::string icon = std::filesystem::weakly_canonical(PAVLUNE_BUILD_ICON).string();
    struct Case {
        const char* what;
        std::function<void()> show;
        const char* sound;
    };
    const Case cases[] = {
        {"the test notification", [&] { orvenko::commands::test_toast(app, *core); }, "message-new-instant"},
        {"a job's idea", [&] { (void)orvenko::notify(*core, app, "Tonight: Soup", "Soup", "/"); },
         "message-new-instant"},
        {"a finished timer", [&] { std::make_shared<pavlune::Timers>()->start(app, 2, 0, "Stir"); },
         "alarm-clock-elapsed"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        cases[i].show();
        ASSERT_TRUE(delivered([&] { return server.calls().size() == i + 1; }));
        const auto call = server.calls()[i];
        EXPECT_EQ(call.app_icon, icon);
        EXPECT_EQ(call.desktop_entry, "com.orvenko.pavlune");
        EXPECT_EQ(call.sound_name, cases[i].sound);
        EXPECT_EQ(call.urgency, 1) << "normal";
        EXPECT_EQ(call.expire_timeout, -1) << "the server's own";
    }
    // Each outcome is logged when the server's answer comes; one still on its way would land in
    // the next test's log.
    EXPECT_TRUE(delivered([&] { return toasts.records().size() == std::size(cases); }));
    app->stop_runtime();
}

// The server shows the notification and the user clicks it before the server's answer to the
// program has come: the click counts once the answer tells whose it was.
TEST_F(Notifications, AClickBeforeTheServersAnswerIsMatchedWhenTheAnswerComes) {
    RecordingNotificationServer server({.answers = Answers::Held});
    test_support::LogCapture toasts("orvenko_core::toast");
    orvenko::show_toast(app, "Dinner", "Soup", "/recipe?id=7");
    ASSERT_TRUE(delivered([&] { return server.unanswered() == 1; }));
    server.click(1);
    EXPECT_FALSE(delivered([&] { return !app->events().empty(); }, 300ms)) << "whose click it is is not known yet";

    server.answer_held();
    EXPECT_TRUE(delivered([&] { return !app->events().empty(); }));
    EXPECT_FALSE(delivered([&] { return app->events().size() > 1; }, 300ms));
    EXPECT_EQ(app->events(), (std::vector<EmittedEvent>{{std::nullopt, "navigate", "/recipe?id=7"}}));
    EXPECT_EQ(toasts.records(), (std::vector<test_support::LogRecord>{{spdlog::level::info, "toast: Dinner"}}));
}

// A thousand step timers end together while the notification server hangs: no thread waits for
// it, the UI thread's loop goes on, and each call ends at its time-out with its warning.
TEST_F(Notifications, AServerThatNeverAnswersHoldsNoThreadAndEachCallEndsAtItsTimeOut) {
    RecordingNotificationServer server({.answers = Answers::Never});
    test_support::LogCapture toasts("orvenko_core::toast");
    auto timers = std::make_shared<pavlune::Timers>();
    // The program's bus connection and its worker thread exist from its first use of the bus.
    g_object_unref(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    const auto threads = threads_of_this_process();

    constexpr std::uint32_t kTimers = 1000;
    for (std::uint32_t step = 0; step < kTimers; ++step) timers->start(app, step, 0, "Stir");
    ASSERT_TRUE(delivered([&] { return server.unanswered() == kTimers; }, 20s)) << server.unanswered();
    EXPECT_EQ(threads_of_this_process(), threads);
    bool answering = false;
    g_idle_add_once([](gpointer flag) { *static_cast<bool*>(flag) = true; }, &answering);
    EXPECT_TRUE(delivered([&] { return answering; })) << "the UI thread's loop runs on";

    ASSERT_TRUE(delivered([&] { return toasts.records().size() == kTimers; }, 30s)) << toasts.records().size();
    for (const auto& record : toasts.records()) {
        EXPECT_EQ(record.level, spdlog::level::warn);
        EXPECT_TRUE(record.text.starts_with("toast failed: ")) << record.text;
    }
    EXPECT_EQ(threads_of_this_process(), threads);
    app->stop_runtime();
}

TEST_F(Notifications, AClickFollowsTheRouteShowsMainOrRunsTheAction) {
    RecordingNotificationServer server;
    test_support::LogCapture toasts("orvenko_core::toast");
    orvenko::show_toast(app, "Dinner", "Soup", "/recipe?id=7");
    ASSERT_TRUE(delivered([&] { return server.calls().size() == 1; }));
    orvenko::show_toast(app, "Hello", "No route", std::nullopt);
    ASSERT_TRUE(delivered([&] { return server.calls().size() == 2; }));
    bool action_ran = false;
    orvenko::show_toast_with_action(app, platform::NotificationKind::TimerDone, "Timer", "Done",
                                    [&] { action_ran = true; });
    ASSERT_TRUE(delivered([&] { return server.calls().size() == 3; }));
    ASSERT_TRUE(registered(toasts, 3));

    server.click(1);
    EXPECT_TRUE(delivered([&] { return !app->events().empty(); }));
    EXPECT_EQ(app->events(), (std::vector<EmittedEvent>{{std::nullopt, "navigate", "/recipe?id=7"}}));
    server.click(2);
    EXPECT_TRUE(delivered([&] { return main->actions().size() == 6; })) << "navigation and the click both show main";
    server.click(3);
    EXPECT_TRUE(delivered([&] { return action_ran; }));
    EXPECT_EQ(app->events().size(), 1u);
}

constexpr const char* kImpostorXml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)";

TEST_F(Notifications, OnlyTheServerThatShowedANotificationCanClickIt) {
    RecordingNotificationServer server;
    test_support::LogCapture toasts("orvenko_core::toast");
    orvenko::show_toast(app, "Dinner", "Soup", "/recipe?id=7");
    ASSERT_TRUE(registered(toasts, 1));
    // Another program on the bus sends the same signal for the same id.
    BusService impostor("org.example.Impostor", "/org/freedesktop/Notifications", kImpostorXml,
                        [](const std::string&, GVariant*, GError**) -> GVariant* { return nullptr; });
    impostor.emit("ActionInvoked", g_variant_new("(us)", 1u, "default"));
    EXPECT_FALSE(delivered([&] { return !app->events().empty(); }, 500ms));
}

TEST_F(Notifications, WithoutAServerOneFailureLineAndNothingElse) {
    test_support::LogCapture log("orvenko_core::toast");
    orvenko::show_toast(app, "Dinner", "Soup", std::nullopt);
    ASSERT_TRUE(delivered([&] { return !log.records().empty(); }));
    auto records = log.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, spdlog::level::warn);
    EXPECT_TRUE(records[0].text.starts_with("toast failed: ")) << records[0].text;
}

TEST_F(Notifications, OnlyZeroSwitchesJobNotificationsOffAndTheTestNotificationShowsAnyway) {
    test_support::TempFolder folder;
    orvenko::Core core;
    core.db = *orvenko::Db::open(folder.path() / "orvenko.sqlite", {});
    core.product.brand = "Pavlune";
    RecordingNotificationServer server;
    test_support::LogCapture toasts("orvenko_core::toast");
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, true}, {"1", true}, {"0", false}, {"", true}, {"00", true}, {"false", true}, {" 0", true}};
    std::size_t shown = 0;
    for (const auto& [value, expected] : cases) {
        if (value) {
            ASSERT_TRUE(core.db->set_setting("notifications", *value));
        }
        EXPECT_EQ(orvenko::notify(core, app, "Idea", "Soup", "/"), expected) << value.value_or("absent");
        if (expected) ++shown;
        ASSERT_TRUE(delivered([&] { return server.calls().size() == shown; }));
    }
    ASSERT_TRUE(core.db->set_setting("notifications", "0"));
    orvenko::commands::test_toast(app, core);
    ASSERT_TRUE(delivered([&] { return server.calls().size() == shown + 1; }));
    auto call = server.calls().back();
    EXPECT_EQ(call.summary, "Pavlune");
    EXPECT_EQ(call.body, "Notifications are working. Alerts will look like this.");
    // Each outcome is logged when the server's answer comes; one still on its way would land in
    // the next test's log.
    EXPECT_TRUE(registered(toasts, shown + 1));
}

TEST_F(Notifications, AFinishedTimerNamesItsStepFromOneAndItsClickShowsTheCookWindow) {
    RecordingNotificationServer server;
    test_support::LogCapture toasts("orvenko_core::toast");
    auto cook = app->add_window("cook");
    auto timers = std::make_shared<pavlune::Timers>();
    timers->start(app, 0, 0, "Boil the pasta <al dente>");
    ASSERT_TRUE(delivered([&] { return server.calls().size() == 1; }));
    EXPECT_EQ(server.calls()[0].summary, "\u23f2 Timer done \u2014 step 1");
    EXPECT_EQ(server.calls()[0].body, "Boil the pasta <al dente>");
    ASSERT_TRUE(registered(toasts, 1));

    server.click(1);
    EXPECT_TRUE(delivered([&] { return !cook->actions().empty(); }));
    EXPECT_EQ(cook->actions(), (std::vector<std::string>{"show", "unminimize", "set_focus"}));
    EXPECT_EQ(app->events().size(), 1u) << "only timer-done; the click sends nothing";
    app->stop_runtime();
}

// dunst, a real notification server, shows the notification on the test's display; dunstctl does
// what a user's click does.
TEST_F(Notifications, AClickInARealServerFollowsTheRoute) {
    if (std::system("command -v dunst >/dev/null") != 0) GTEST_SKIP() << "dunst is not installed";
    test_support::TempFolder folder;
    const auto config = (folder.path() / "dunstrc").string();
    std::ofstream(config) << "";
    pid_t dunst = fork();
    if (dunst == 0) {
        execlp("dunst", "dunst", "-config", config.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_TRUE(delivered([] { return test_support::shell_output("dunstctl is-paused 2>/dev/null") == "false"; }));

    orvenko::show_toast(app, "Dinner idea", "Soup", "/recipe?id=52772");
    EXPECT_TRUE(delivered([] { return test_support::shell_output("dunstctl count displayed") == "1"; }));
    std::system("dunstctl action 0");
    EXPECT_TRUE(delivered([&] { return !app->events().empty(); }));
    EXPECT_EQ(app->events(), (std::vector<EmittedEvent>{{std::nullopt, "navigate", "/recipe?id=52772"}}));

    kill(dunst, SIGTERM);
    waitpid(dunst, nullptr, 0);
}

}  // namespace
