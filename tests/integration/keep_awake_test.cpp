// Keep-awake against recording peers: the screen saver and the desktop portal on the test's private
// session bus, and logind on the bus the test makes the system bus (the same private bus).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "app_process.h"
#include "core/awake.h"
#include "recording_inhibitors.h"
#include "recording_screensaver.h"
#include "tests/support/log_capture.h"
#include "tests/support/program_identity.h"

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
