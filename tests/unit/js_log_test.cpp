// Page log lines: the level word picks the severity, and page text never breaks out of one line.

#include "app/dispatch.h"
#include "tests/support/command_call.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

namespace {

using shell::Json;
using test_support::LogCapture;
using test_support::LogRecord;

// The records come from the orvenko_core::commands logger while js_log is dispatched with no app.
// The helper checks that the reply is success with null and returns a copy of what was captured.
std::vector<LogRecord> log_from_page(std::string_view level, std::string_view msg) {
    LogCapture capture("orvenko_core::commands");
    auto pending = test_support::make_call("js_log", Json{{"level", level}, {"msg", msg}}.dump(), nullptr);
    EXPECT_TRUE(pavlune::invoke_dispatch(pending.call));
    EXPECT_EQ(pending.sink->reply(), (test_support::Reply{true, "null"}));
    return capture.records();
}

struct LevelCase {
    std::string level;
    spdlog::level::level_enum severity;
};

// With this, gtest names each case by its quoted level word, so a case such as "error " keeps its
// trailing space visible.
void PrintTo(const LevelCase& c, std::ostream* out) { *out << '"' << c.level << '"'; }

class JsLogLevels : public ::testing::TestWithParam<LevelCase> {};

TEST_P(JsLogLevels, OnlyTheExactWordsRaiseTheSeverity) {
    auto records = log_from_page(GetParam().level, "page says hi");
    EXPECT_EQ(records, (std::vector<LogRecord>{{GetParam().severity, "[js] page says hi"}}));
}

// Only the exact lowercase words "warn" and "error" raise the severity. Other casings, a trailing
// space, "warning", "debug" and the empty word all stay at info.
INSTANTIATE_TEST_SUITE_P(
    Words, JsLogLevels,
    ::testing::Values(LevelCase{"warn", spdlog::level::warn}, LevelCase{"error", spdlog::level::err},
                      LevelCase{"info", spdlog::level::info}, LevelCase{"INFO", spdlog::level::info},
                      LevelCase{"WARN", spdlog::level::info}, LevelCase{"Warn", spdlog::level::info},
                      LevelCase{"error ", spdlog::level::info}, LevelCase{"Error", spdlog::level::info},
                      LevelCase{"warning", spdlog::level::info}, LevelCase{"debug", spdlog::level::info},
                      LevelCase{"", spdlog::level::info}));

TEST(JsLog, WritesControlCharactersAsEscapesOnOneLine) {
    // Newline, carriage return and tab become C-style escapes, and other control bytes, escape and
    // delete among them, become \x hex. A backslash is doubled, so the record stays on one line.
    auto records = log_from_page("error", "first\nsecond\r\tthird\x01\x1b[31m\x7f back\\slash");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "[js] first\\nsecond\\r\\tthird\\x01\\x1b[31m\\x7f back\\\\slash");
}

TEST(JsLog, KeepsPrintableTextAsItIs) {
    // Non-ASCII text, braces and %s come through unchanged.
    auto records = log_from_page("info", "Ajouter « crème » 🍳 {} %s");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "[js] Ajouter « crème » 🍳 {} %s");
}

}  // namespace
