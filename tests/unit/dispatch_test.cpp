// The command dispatcher as a page reaches it: names, argument rejections with their exact texts,
// the shared-object rule, and what the window commands do.

#include "app/dispatch.h"
#include "app/app_spec.h"
#include "core/core.h"
#include "tests/support/command_call.h"
#include "tests/support/recording_app.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using shell::Json;
using test_support::make_call;
using test_support::RecordingApp;
using test_support::Reply;
using ::testing::HasSubstr;

Reply rejected(std::string_view text) { return {false, orvenko::to_json_text(Json(text))}; }
const Reply kNull{true, "null"};

struct DispatchCase {
    std::string name;
    std::string payload;
    Reply expected;
};

void PrintTo(const DispatchCase& c, std::ostream* out) { *out << c.name << " " << c.payload; }

class DispatchTable : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(DispatchTable, SettlesOnceWithTheExpectedReply) {
    const auto& [name, payload, expected] = GetParam();
    auto app = std::make_shared<RecordingApp>();
    app->add_window("main");
    app->add_window("cook");
    auto pending = make_call(name, payload, app);

    ASSERT_TRUE(pavlune::invoke_dispatch(pending.call));

    EXPECT_EQ(pending.sink->reply(), expected);
    EXPECT_EQ(pending.sink->settle_count(), 1);
}

const std::string kMissingLabel =
    "invalid args `label` for command `window_show`: command window_show missing required key label";

INSTANTIATE_TEST_SUITE_P(
    Commands, DispatchTable,
    ::testing::Values(
        DispatchCase{"window_show", R"({})", rejected(kMissingLabel)},
        // A payload that is not an object has no keys at all.
        DispatchCase{"window_show", R"([])", rejected(kMissingLabel)},
        DispatchCase{"window_show", R"(["main"])", rejected(kMissingLabel)},
        DispatchCase{"window_show", R"("main")", rejected(kMissingLabel)},
        DispatchCase{"window_show", R"({"Label": "main"})", rejected(kMissingLabel)},
        DispatchCase{"window_show", R"({"label": null})",
                     rejected("invalid args `label` for command `window_show`: invalid type: null, expected a string")},
        DispatchCase{"window_hide", R"({"label": 5})",
                     rejected("invalid args `label` for command `window_hide`: invalid type: integer `5`, expected a "
                              "string")},
        DispatchCase{"window_hide", R"({"label": true})",
                     rejected("invalid args `label` for command `window_hide`: invalid type: boolean `true`, expected "
                              "a string")},
        DispatchCase{"window_show", R"({"label": "main", "unread": 1})", kNull},
        DispatchCase{"window_hide", R"({"label": "nowhere"})", kNull},
        DispatchCase{
            "keep_awake", R"({})",
            rejected("invalid args `on` for command `keep_awake`: command keep_awake missing required key on")},
        DispatchCase{"keep_awake", R"({"on": "yes"})",
                     rejected("invalid args `on` for command `keep_awake`: invalid type: string \"yes\", expected a "
                              "boolean")},
        DispatchCase{"keep_awake", R"({"on": 1})",
                     rejected("invalid args `on` for command `keep_awake`: invalid type: integer `1`, expected a "
                              "boolean")},
        // Off while off touches nothing of the system.
        DispatchCase{"keep_awake", R"({"on": false})", kNull},
        DispatchCase{"js_log", R"({"msg": "x"})",
                     rejected("invalid args `level` for command `js_log`: command js_log missing required key level")},
        DispatchCase{"js_log", R"({"level": "info"})",
                     rejected("invalid args `msg` for command `js_log`: command js_log missing required key msg")},
        // Parameters are read in order and the first failure is the one reported.
        DispatchCase{"js_log", R"({"level": 1, "msg": null})",
                     rejected("invalid args `level` for command `js_log`: invalid type: integer `1`, expected a "
                              "string")},
        DispatchCase{"js_log", R"({"level": "info", "msg": ""})", kNull}));

TEST(Dispatch, LeavesNamesOutsideTheTableUnsettled) {
    auto app = std::make_shared<RecordingApp>();
    for (std::string name : {"Product_info", "PRODUCT_INFO", "product_info ", " js_log", "", "js_lo", "window_sho",
                             "shopping_clear_checked_", "settings"}) {
        SCOPED_TRACE(name);
        auto pending = make_call(name, "{}", app);
        EXPECT_FALSE(pavlune::invoke_dispatch(pending.call));
        EXPECT_FALSE(pending.call.responder.settled());
        EXPECT_EQ(pending.sink->reply(), std::nullopt);
    }
}

TEST(Dispatch, ProductInfoIsRefusedUntilTheCoreIsRegistered) {
    auto app = std::make_shared<RecordingApp>();
    auto pending = make_call("product_info", "{}", app);

    ASSERT_TRUE(pavlune::invoke_dispatch(pending.call));

    auto reply = pending.sink->reply();
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->ok);
    ASSERT_TRUE(reply->value().is_string());
    EXPECT_THAT(reply->value().get<std::string>(), HasSubstr("`core`"));
    EXPECT_THAT(reply->value().get<std::string>(), HasSubstr("`product_info`"));
}

TEST(Dispatch, ProductInfoAnswersNineKeysInOrder) {
    // The base follows the development override when one is set; this test wants the product's own.
    unsetenv("PAVLUNE_API_ORIGIN");
    auto app = std::make_shared<RecordingApp>();
    auto core = std::make_shared<orvenko::Core>();
    core->product = pavlune::make_product();
    core->product.version = "0.2.1";
    app->state().manage(core);
    auto pending = make_call("product_info", "{}", app);

    ASSERT_TRUE(pavlune::invoke_dispatch(pending.call));

    auto reply = pending.sink->reply();
    ASSERT_TRUE(reply);
    ASSERT_TRUE(reply->ok);
    Json info = reply->value();
    std::vector<std::string> keys;
    for (const auto& [key, value] : info.items()) keys.push_back(key);
    EXPECT_THAT(keys, ::testing::ElementsAre("id", "brand", "base", "color", "emoji", "tagline", "scheme", "packaged",
                                             "version"));
    EXPECT_TRUE(info["packaged"].is_boolean());
    info.erase("packaged");
    EXPECT_EQ(info, Json::parse(R"({"id": "pavlune", "brand": "Pavlune", "base": "https://pavlune.orvenko.example",
        "color": "#C4572A", "emoji": "🍳", "tagline": "Turn what you have into dinner.",
        "scheme": "orvenko-pavlune", "version": "0.2.1"})"));
}

struct WindowCommandCase {
    std::string name;
    std::string label;
    std::vector<std::string> main_actions;
    std::vector<std::string> cook_actions;
};

void PrintTo(const WindowCommandCase& c, std::ostream* out) { *out << c.name << " " << c.label; }

class WindowCommands : public ::testing::TestWithParam<WindowCommandCase> {};

TEST_P(WindowCommands, ActOnTheNamedWindowOnly) {
    const auto& [name, label, main_actions, cook_actions] = GetParam();
    auto app = std::make_shared<RecordingApp>();
    auto main = app->add_window("main");
    auto cook = app->add_window("cook");
    auto pending = make_call(name, Json{{"label", label}}.dump(), app);

    ASSERT_TRUE(pavlune::invoke_dispatch(pending.call));

    EXPECT_EQ(pending.sink->reply(), kNull);
    EXPECT_EQ(main->actions(), main_actions);
    EXPECT_EQ(cook->actions(), cook_actions);
}

INSTANTIATE_TEST_SUITE_P(
    Labels, WindowCommands,
    ::testing::Values(WindowCommandCase{"window_show", "main", {"unminimize", "show", "set_focus"}, {}},
                      WindowCommandCase{"window_show", "cook", {}, {"show", "unminimize", "set_focus"}},
                      WindowCommandCase{"window_show", "Main", {}, {}},
                      WindowCommandCase{"window_hide", "cook", {}, {"hide"}},
                      WindowCommandCase{"window_hide", "quickadd", {}, {}}));

}  // namespace
