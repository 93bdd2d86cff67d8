// Keep-awake against recording peers: the screen saver and the desktop portal on the test's private
// session bus, and logind on the bus the test makes the system bus (the same private bus).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "app/commands.h"
#include "app/dispatch.h"
#include "app/timers.h"
#include "app_process.h"
#include "core/awake.h"
#include "core/core.h"
#include "pavlune/service/service.h"
#include "recording_inhibitors.h"
#include "recording_screensaver.h"
#include "tests/support/command_call.h"
#include "tests/support/log_capture.h"
#include "tests/support/program_identity.h"
#include "tests/support/recording_app.h"
#include "tests/support/temp_folder.h"

namespace test_support {
namespace {

// Set before anything in the process reaches for the system bus, and inherited by the client.
const bool kSystemBusIsThePrivateBus = [] {
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return session && setenv("DBUS_SYSTEM_BUS_ADDRESS", session, 1) == 0;
}();

const InhibitCall kLogindIdle{"idle", "Pavlune", "Cook mode is open", "block"};
// Suspend (4) and idle (8).
const InhibitCall kPortalSuspendAndIdle{"12", "", "Cook mode is open", ""};

class KeepAwake : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kSystemBusIsThePrivateBus);
        ASSERT_TRUE(screensaver.owned());
        ASSERT_TRUE(logind.owned());
        install_program_identity();
    }
    void TearDown() override {
        orvenko::set_keep_awake(false);
        EXPECT_TRUE(eventually([this] { return screensaver.in_force() == 0 && logind.in_force() == 0; }));
    }

    RecordingScreenSaver screensaver;
    RecordingLogind logind;
};

TEST_F(KeepAwake, OnHoldsTheScreenAndIdleSuspendOffUntilOff) {
    LogCapture log("orvenko_core::awake");
    orvenko::set_keep_awake(true);
    orvenko::set_keep_awake(true);
    ASSERT_TRUE(eventually([this] { return screensaver.in_force() == 1 && logind.in_force() == 1; }));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(screensaver.inhibit_calls(), 1) << "a second switch-on starts no second thread";
    EXPECT_EQ(logind.calls(), std::vector<InhibitCall>{kLogindIdle});

    orvenko::set_keep_awake(false);
    EXPECT_TRUE(eventually([this] { return screensaver.in_force() == 0 && logind.in_force() == 0; }));
    orvenko::set_keep_awake(false);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"keep-awake ON", "keep-awake OFF"}))
        << "switching off when off logs nothing";
}

TEST_F(KeepAwake, OnOffOnInQuickSuccessionLeavesExactlyOneRequestOfEach) {
    orvenko::set_keep_awake(true);
    orvenko::set_keep_awake(false);
    orvenko::set_keep_awake(true);
    ASSERT_TRUE(eventually([&] {
        return screensaver.inhibit_calls() == 2 && logind.calls().size() == 2 && screensaver.in_force() == 1 &&
               logind.in_force() == 1;
    }));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(screensaver.in_force(), 1u) << "the finishing thread clears only its own request";
    EXPECT_EQ(logind.in_force(), 1u);
}

TEST_F(KeepAwake, WhereTheDesktopPortalIsTheSuspendAndIdleRequestGoesThere) {
    RecordingPortalInhibit portal;
    ASSERT_TRUE(portal.owned());
    orvenko::set_keep_awake(true);
    ASSERT_TRUE(eventually([&] { return screensaver.in_force() == 1 && portal.in_force() == 1; }));
    EXPECT_EQ(portal.calls(), std::vector<InhibitCall>{kPortalSuspendAndIdle});
    EXPECT_TRUE(logind.calls().empty());

    orvenko::set_keep_awake(false);
    EXPECT_TRUE(eventually([&] { return screensaver.in_force() == 0 && portal.in_force() == 0; }));
}

// The program's orderly exit (std::exit, as after the tray's "Exit") hands every request back
// itself; the recording screen saver and portal do not drop the requests of a caller that left.
TEST_F(KeepAwake, AnOrderlyExitHandsTheRequestsBack) {
    RecordingPortalInhibit portal;
    FILE* client = popen(PAVLUNE_KEEP_AWAKE_CLIENT, "w");
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(eventually([&] { return screensaver.in_force() == 1 && portal.in_force() == 1; }));
    EXPECT_EQ(pclose(client), 0) << "the client ends when its input closes";
    EXPECT_EQ(screensaver.in_force(), 0u);
    EXPECT_EQ(portal.in_force(), 0u);
}

// Cook mode as the pages switch it: `cook_open` of a recipe from the stand-in web service and
// `cook_close`, through the dispatcher.
class CookMode {
public:
    CookMode() {
        m_app->add_window("cook");
        m_app->state().manage(m_timers);
        m_app->state().manage(m_cook);
        m_core->http = orvenko::Http::make(m_service->origin(), "1.2.3");
        m_core->db = *orvenko::Db::open(m_folder.path() / "orvenko.sqlite", {});
        m_app->state().manage(m_core);
    }
    ~CookMode() { m_app->stop_runtime(); }

    void open() { EXPECT_TRUE(call("cook_open", R"({"recipeId": "52772"})").ok); }
    void close() { EXPECT_TRUE(call("cook_close", "{}").ok); }

private:
    Reply call(const std::string& name, const std::string& payload) {
        auto pending = make_call(name, payload, m_app, "cook");
        EXPECT_TRUE(pavlune::invoke_dispatch(pending.call));
        return pending.sink->wait().value_or(Reply{false, "\"never settled\""});
    }

    TempFolder m_folder;
    std::unique_ptr<pavlune::service::Service> m_service = std::move(*pavlune::service::Service::start({}));
    std::shared_ptr<RecordingApp> m_app = std::make_shared<RecordingApp>();
    std::shared_ptr<orvenko::Core> m_core = std::make_shared<orvenko::Core>();
    std::shared_ptr<pavlune::Timers> m_timers = std::make_shared<pavlune::Timers>();
    std::shared_ptr<pavlune::CookState> m_cook = std::make_shared<pavlune::CookState>();
};

// Peers that answer Inhibit only after the program has stopped waiting for them to.
constexpr auto kLate = 6s;

struct LateDesktop {
    const char* name;
    bool portal;     // the portal takes the suspend request; without it logind does
    bool cook_mode;  // switched by cook mode rather than the keep-awake switch itself
};

class KeepAwakeLateAnswers : public ::testing::TestWithParam<LateDesktop> {};

// Switched on and off ten times before any answer: the nine grants that come after their off go
// back as they come, and the tenth, still wanted, is held once until the next off.
TEST_P(KeepAwakeLateAnswers, OnlyTheGrantStillWantedIsHeldAndOffHandsItBack) {
    ASSERT_TRUE(kSystemBusIsThePrivateBus);
    install_program_identity();
    RecordingScreenSaver screensaver(kLate);
    RecordingLogind logind(kLate);
    std::optional<RecordingPortalInhibit> portal;
    if (GetParam().portal) portal.emplace(kLate);
    ASSERT_TRUE(screensaver.owned() && logind.owned() && (!portal || portal->owned()));
    const auto suspend_calls = [&] { return portal ? portal->calls().size() : logind.calls().size(); };
    const auto suspend_granted = [&] { return portal ? portal->granted() : logind.granted(); };
    const auto suspend_in_force = [&] { return portal ? portal->in_force() : logind.in_force(); };
    std::optional<CookMode> cook;
    if (GetParam().cook_mode) cook.emplace();
    const auto switch_to = [&](bool on) {
        if (!cook) return orvenko::set_keep_awake(on);
        on ? cook->open() : cook->close();
    };

    constexpr int kSwitchOns = 10;
    switch_to(true);
    for (int i = 1; i < kSwitchOns; ++i) {
        switch_to(false);
        switch_to(true);
    }
    ASSERT_TRUE(
        eventually([&] { return screensaver.granted() == kSwitchOns && suspend_granted() == kSwitchOns; }, 20s));
    EXPECT_TRUE(eventually([&] { return screensaver.in_force() == 1 && suspend_in_force() == 1; }))
        << screensaver.in_force() << " + " << suspend_in_force() << " held";
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(screensaver.in_force(), 1u);
    EXPECT_EQ(suspend_in_force(), 1u);
    EXPECT_EQ(screensaver.inhibit_calls(), kSwitchOns) << "one request per switch-on";
    EXPECT_EQ(suspend_calls(), std::size_t{kSwitchOns});
    if (portal) {
        EXPECT_TRUE(logind.calls().empty()) << "a slow portal is waited for, not doubled by logind";
    }

    switch_to(false);
    EXPECT_TRUE(eventually([&] { return screensaver.in_force() == 0 && suspend_in_force() == 0; }))
        << screensaver.in_force() << " + " << suspend_in_force() << " held";
}

INSTANTIATE_TEST_SUITE_P(Desktops, KeepAwakeLateAnswers,
                         ::testing::Values(LateDesktop{"ScreenSaverAndPortal", true, false},
                                           LateDesktop{"ScreenSaverAndLogind", false, false},
                                           LateDesktop{"CookModeWithThePortal", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a screen saver, a portal or logind the program goes on; each missing peer is told once.
TEST(KeepAwakeAlone, EachMissingPeerIsAnInfoLineOnceAndNoFailure) {
    ASSERT_TRUE(kSystemBusIsThePrivateBus);
    LogCapture log("orvenko_core::awake");
    for (int round = 0; round < 2; ++round) {
        orvenko::set_keep_awake(true);
        std::this_thread::sleep_for(300ms);
        orvenko::set_keep_awake(false);
    }
    ASSERT_TRUE(eventually([&] { return log.records().size() == 6; })) << ::testing::PrintToString(log.texts());
    std::this_thread::sleep_for(300ms);
    const auto lines = log.texts();
    const auto count = [&](std::string_view start) {
        return std::ranges::count_if(lines, [&](const std::string& line) { return line.starts_with(start); });
    };
    EXPECT_EQ(lines.size(), 6u) << ::testing::PrintToString(lines);
    EXPECT_EQ(count("keep-awake ON"), 2);
    EXPECT_EQ(count("keep-awake OFF"), 2);
    EXPECT_EQ(count("keep-awake cannot keep the screen on: "), 1);
    EXPECT_EQ(count("keep-awake cannot hold off idle suspend: "), 1);
    for (const auto& record : log.records()) EXPECT_EQ(record.level, spdlog::level::info);
}

}  // namespace
}  // namespace test_support
