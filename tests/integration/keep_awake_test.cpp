// Keep-awake against a recording org.freedesktop.ScreenSaver service on the test's private bus.

#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include "app_process.h"
#include "base/log.h"
#include "core/awake.h"
#include "recording_screensaver.h"

namespace test_support {
namespace {

class KeepAwake : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(screensaver.owned());
        orvenko::log::target("orvenko_core::awake").sinks().push_back(sink);
    }
    void TearDown() override {
        orvenko::set_keep_awake(false);
        eventually([this] { return screensaver.in_force() == 0; });
        orvenko::log::target("orvenko_core::awake").sinks().pop_back();
    }
    int log_lines(const std::string& text) {
        int count = 0;
        auto all = lines.str();
        for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++count;
        return count;
    }

    RecordingScreenSaver screensaver;
    std::ostringstream lines;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(lines);
};

TEST_F(KeepAwake, OnHoldsOneRequestUntilOff) {
    orvenko::set_keep_awake(true);
    orvenko::set_keep_awake(true);
    ASSERT_TRUE(eventually([this] { return screensaver.in_force() == 1; }));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(screensaver.inhibit_calls(), 1) << "a second switch-on starts no second thread";
    EXPECT_EQ(log_lines("keep-awake ON"), 1);

    orvenko::set_keep_awake(false);
    EXPECT_TRUE(eventually([this] { return screensaver.in_force() == 0; }));
    orvenko::set_keep_awake(false);
    EXPECT_EQ(log_lines("keep-awake OFF"), 1) << "switching off when off logs nothing";
}

TEST_F(KeepAwake, OnOffOnInQuickSuccessionLeavesExactlyOneRequest) {
    orvenko::set_keep_awake(true);
    orvenko::set_keep_awake(false);
    orvenko::set_keep_awake(true);
    ASSERT_TRUE(eventually([this] { return screensaver.inhibit_calls() == 2 && screensaver.in_force() == 1; }));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(screensaver.in_force(), 1u) << "the finishing thread clears only its own request";
}

}  // namespace
}  // namespace test_support
