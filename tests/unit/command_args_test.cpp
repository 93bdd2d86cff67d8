// The argument rules of the dispatcher for the types no wired command takes yet, read through the
// same parameter readers the commands use.

#include "app/args.h"
#include "core/core.h"
#include "tests/support/command_call.h"
#include "tests/support/recording_app.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

using pavlune::args::ArgParam;
using pavlune::args::read_params;
using pavlune::args::StateParam;
using shell::Json;
using test_support::make_call;
using ::testing::AllOf;
using ::testing::HasSubstr;

using Reading = std::expected<Json, std::string>;
using Reader = std::function<Reading(const shell::CommandCall&)>;

// Wraps the value read into Json so every case, whatever T is, compares against one Reading type;
// std::optional arguments go to the more specialized overload below instead of this one.
template <class T>
Json as_json(const T& value) {
    return Json(value);
}
// An empty optional becomes JSON null, so an absent key and an explicit null both compare equal to
// value(nullptr).
template <class T>
Json as_json(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// Reads the one argument `n` as T and gives the value as JSON, or the rejection text.
template <class T>
Reader reads() {
    // The lambda captures nothing, so one Reader can sit in many cases and reads only the payload
    // of the call it is given.
    return [](const shell::CommandCall& call) -> Reading {
        // read_params gives back a tuple holding one read value per parameter in the order listed,
        // which is why the single value is taken with std::get<0>.
        auto read = read_params(call, ArgParam<T>{"n"});
        // Only the message text is kept, so each rejection case pins the exact wording, prefix
        // included.
        if (!read) return std::unexpected(read.error().message);
        return as_json(std::get<0>(*read));
    };
}

// One table row: type is a label used only for printing, payload is the JSON object text of the
// call, and expected is either the value as JSON or the whole rejection text.
struct ArgCase {
    std::string type;
    Reader reader;
    std::string payload;
    Reading expected;
};

// Long payloads are shown by their start.
void PrintTo(const ArgCase& c, std::ostream* out) { *out << c.type << " " << c.payload.substr(0, 80); }

// The success side of a Reading, used for the accepting rows.
Reading value(Json json) { return json; }
// Builds the full rejection text the reader gives, with the argument name and the command name
// before the detail; for example rejected("invalid type: null, expected u32") gives "invalid args
// `n` for command `timer_start`: invalid type: null, expected u32". The command name must match
// the one passed to make_call in the test body.
Reading rejected(std::string_view detail) {
    return std::unexpected("invalid args `n` for command `timer_start`: " + std::string(detail));
}
// The text for a required argument whose key is absent; optional types read an absent key as null
// instead.
const Reading kMissing = rejected("command timer_start missing required key n");

// Holds no state: each row carries its payload, reader and expected result.
class ArgumentRules : public ::testing::TestWithParam<ArgCase> {};

TEST_P(ArgumentRules, AcceptOrRejectWithTheReaderText) {
    const auto& param = GetParam();
    // The call has no app behind it, which is enough because an ArgParam reads only the payload;
    // only StateParam needs app state.
    auto pending = make_call("timer_start", param.payload, nullptr);
    EXPECT_EQ(param.reader(pending.call), param.expected);
}

// The boundaries of each integer width: the exact largest and smallest values pass and one past
// them is "invalid value"; a float is an "invalid type" even when whole, as 7.0 or 1e3 (shown as
// 1000.0); strings, booleans, null, sequences and maps are refused as types.
INSTANTIATE_TEST_SUITE_P(
    Integers, ArgumentRules,
    ::testing::Values(
        ArgCase{"u32", reads<std::uint32_t>(), R"({"n": 0})", value(0)},
        ArgCase{"u32", reads<std::uint32_t>(), R"({"n": 4294967295})", value(4294967295u)},
        ArgCase{"u32", reads<std::uint32_t>(), R"({"n": 4294967296})",
                rejected("invalid value: integer `4294967296`, expected u32")},
        ArgCase{"u32", reads<std::uint32_t>(), R"({"n": -1})", rejected("invalid value: integer `-1`, expected u32")},
        ArgCase{"u32", reads<std::uint32_t>(), R"({"n": 7.0})",
                rejected("invalid type: floating point `7.0`, expected u32")},
        ArgCase{"u32", reads<std::uint32_t>(), R"({"n": 1e3})",
                rejected("invalid type: floating point `1000.0`, expected u32")},
        ArgCase{"u32", reads<std::uint32_t>(), R"({"n": "42"})", rejected("invalid type: string \"42\", expected u32")},
        ArgCase{"u32", reads<std::uint32_t>(), R"({"n": null})", rejected("invalid type: null, expected u32")},
        ArgCase{"u32", reads<std::uint32_t>(), R"({})", kMissing},
        ArgCase{"u64", reads<std::uint64_t>(), R"({"n": 18446744073709551615})", value(18446744073709551615u)},
        // Beyond 64 bits an integer is still an integer, and out of range.
        ArgCase{"u64", reads<std::uint64_t>(), R"({"n": 18446744073709551616})",
                rejected("invalid value: integer `18446744073709551616`, expected u64")},
        ArgCase{"u32", reads<std::uint32_t>(), R"({"n": 99999999999999999999999})",
                rejected("invalid value: integer `99999999999999999999999`, expected u32")},
        ArgCase{"u64", reads<std::uint64_t>(), R"({"n": 1.8446744073709552e19})",
                rejected("invalid type: floating point `1.8446744073709552e+19`, expected u64")},
        ArgCase{"i64", reads<std::int64_t>(), R"({"n": -9223372036854775809})",
                rejected("invalid value: integer `-9223372036854775809`, expected i64")},
        ArgCase{"u64", reads<std::uint64_t>(), R"({"n": -1})", rejected("invalid value: integer `-1`, expected u64")},
        ArgCase{"u64", reads<std::uint64_t>(), R"({})", kMissing},
        ArgCase{"i64", reads<std::int64_t>(), R"({"n": -9223372036854775808})", value(INT64_MIN)},
        ArgCase{"i64", reads<std::int64_t>(), R"({"n": 9223372036854775807})", value(INT64_MAX)},
        ArgCase{"i64", reads<std::int64_t>(), R"({"n": 9223372036854775808})",
                rejected("invalid value: integer `9223372036854775808`, expected i64")},
        ArgCase{"i64", reads<std::int64_t>(), R"({"n": 7.0})",
                rejected("invalid type: floating point `7.0`, expected i64")},
        ArgCase{"i64", reads<std::int64_t>(), R"({"n": true})", rejected("invalid type: boolean `true`, expected i64")},
        ArgCase{"optional u64", reads<std::optional<std::uint64_t>>(), R"({})", value(nullptr)},
        ArgCase{"optional u64", reads<std::optional<std::uint64_t>>(), R"({"n": null})", value(nullptr)},
        ArgCase{"optional u64", reads<std::optional<std::uint64_t>>(), R"({"n": 5})", value(5)},
        ArgCase{"optional u64", reads<std::optional<std::uint64_t>>(), R"({"n": -1})",
                rejected("invalid value: integer `-1`, expected u64")},
        ArgCase{"optional u64", reads<std::optional<std::uint64_t>>(), R"({"n": 1.5})",
                rejected("invalid type: floating point `1.5`, expected u64")},
        ArgCase{"optional u64", reads<std::optional<std::uint64_t>>(), R"({"n": 99999999999999999999})",
                rejected("invalid value: integer `99999999999999999999`, expected u64")},
        ArgCase{"u32", reads<std::uint32_t>(), R"({"n": [1]})", rejected("invalid type: sequence, expected u32")},
        ArgCase{"i64", reads<std::int64_t>(), R"({"n": {"n": 1}})", rejected("invalid type: map, expected i64")}));

// Text is kept exactly as typed, spaces and empty string included; an optional text tells absent
// or null (both null) from an empty string; a list must be a sequence whose every element is a
// string, and the first bad element is the one named.
INSTANTIATE_TEST_SUITE_P(
    Texts, ArgumentRules,
    ::testing::Values(
        ArgCase{"text", reads<std::string>(), R"({"n": " as typed "})", value(" as typed ")},
        ArgCase{"text", reads<std::string>(), R"({"n": ""})", value("")},
        ArgCase{"optional text", reads<std::optional<std::string>>(), R"({})", value(nullptr)},
        ArgCase{"optional text", reads<std::optional<std::string>>(), R"({"n": null})", value(nullptr)},
        ArgCase{"optional text", reads<std::optional<std::string>>(), R"({"n": ""})", value("")},
        ArgCase{"optional text", reads<std::optional<std::string>>(), R"({"n": 5})",
                rejected("invalid type: integer `5`, expected a string")},
        ArgCase{"list of texts", reads<std::vector<std::string>>(), R"({"n": []})", value(Json::array())},
        ArgCase{"list of texts", reads<std::vector<std::string>>(), R"({"n": ["a", "b"]})", value({"a", "b"})},
        ArgCase{"list of texts", reads<std::vector<std::string>>(), R"({"n": ["a", 1]})",
                rejected("invalid type: integer `1`, expected a string")},
        ArgCase{"list of texts", reads<std::vector<std::string>>(), R"({"n": "a"})",
                rejected("invalid type: string \"a\", expected a sequence")},
        ArgCase{"list of texts", reads<std::vector<std::string>>(), R"({"n": null})",
                rejected("invalid type: null, expected a sequence")},
        // An integer past 64 bits, or a nested value, where a text or a flag belongs.
        ArgCase{"list of texts", reads<std::vector<std::string>>(), R"({"n": ["a", 99999999999999999999]})",
                rejected("invalid type: integer `99999999999999999999`, expected a string")},
        ArgCase{"list of texts", reads<std::vector<std::string>>(), R"({"n": [["a"]]})",
                rejected("invalid type: sequence, expected a string")},
        ArgCase{"text", reads<std::string>(), R"({"n": {"text": "a"}})",
                rejected("invalid type: map, expected a string")},
        ArgCase{"optional text", reads<std::optional<std::string>>(), R"({"n": -99999999999999999999})",
                rejected("invalid type: integer `-99999999999999999999`, expected a string")},
        ArgCase{"boolean", reads<bool>(), R"({"n": 99999999999999999999})",
                rejected("invalid type: integer `99999999999999999999`, expected a boolean")},
        ArgCase{"boolean", reads<bool>(), R"({"n": [true]})", rejected("invalid type: sequence, expected a boolean")}));

// The payload is wrong twice over: `label` holds an integer and `step` is absent, yet only one
// failure is ever reported, the first in the order the parameters are listed.
TEST(ReadParams, StopsAtTheFirstFailureInReadingOrder) {
    // An app is needed here because StateParam looks the Core up in the app's managed state.
    auto app = std::make_shared<test_support::RecordingApp>();
    auto pending = make_call("timer_start", R"({"label": 3})", app);

    // The shared object comes first in the list, so its absence is reported before any argument.
    auto read = read_params(pending.call, StateParam<orvenko::Core>{"core"}, ArgParam<std::uint32_t>{"step"},
                            ArgParam<std::string>{"label"});
    ASSERT_FALSE(read);
    // Only the state parameter's name and the command's name are pinned, not the whole wording.
    EXPECT_THAT(read.error().message, AllOf(HasSubstr("`core`"), HasSubstr("`timer_start`")));

    // With a Core managed, the state parameter passes and reading moves on to `step`, whose
    // absence is reported; the wrong `label` after it is never reached.
    app->state().manage(std::make_shared<orvenko::Core>());
    read = read_params(pending.call, StateParam<orvenko::Core>{"core"}, ArgParam<std::uint32_t>{"step"},
                       ArgParam<std::string>{"label"});
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message,
              "invalid args `step` for command `timer_start`: command timer_start missing required key step");
}

}  // namespace
