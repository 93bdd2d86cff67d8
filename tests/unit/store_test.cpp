// Favourites, the shopping list and the settings commands as a page reaches them: through the
// dispatcher, on a real database file, with every reply and every event checked.

#include "app/dispatch.h"
#include "app/schema.h"
#include "app/timers.h"
#include "core/core.h"
#include "core/db.h"
#include "tests/support/command_call.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_app.h"
#include "tests/support/temp_folder.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using shell::Json;
using test_support::EmittedEvent;
using test_support::RecordingApp;
using test_support::Reply;

Reply resolved(std::string json) { return {true, std::move(json)}; }
Reply rejected(std::string_view text) { return {false, orvenko::to_json_text(Json(text))}; }

std::vector<std::string> kitchen_schema() {
    return {std::string(pavlune::kFavoritesSchema), std::string(pavlune::kShoppingItemsSchema)};
}

// The event a command announces after its call, if it announces one.
std::optional<std::string> event_of(std::string_view command) {
    if (command == "fav_toggle") return "favorites-changed";
    if (command.starts_with("shopping_") && command != "shopping_list") return "shopping-changed";
    return std::nullopt;
}

// Stored times come from the same millisecond clock; waiting for its next tick before each step
// gives every row its own time, so that "newest first" has one right answer.
void wait_for_next_millisecond() {
    const auto now = orvenko::now_ms();
    while (orvenko::now_ms() == now) std::this_thread::yield();
}

// The program as the store sees it: a Core holding a real database, registered in a recording shell.
class Kitchen {
public:
    explicit Kitchen(const std::string& database, const std::vector<std::string>& schema = kitchen_schema())
        : m_app(std::make_shared<RecordingApp>()) {
        auto db = orvenko::Db::open(database, schema);
        if (!db) throw std::runtime_error("cannot open " + database + ": " + db.error().message);
        m_core = std::make_shared<orvenko::Core>();
        m_core->db = *db;
        m_app->state().manage(m_core);
    }

    Reply call(std::string name, std::string_view payload) {
        auto pending = test_support::make_call(std::move(name), payload, m_app);
        EXPECT_TRUE(pavlune::invoke_dispatch(pending.call));
        // The store runs off the calling thread, after the calls before it.
        auto reply = pending.sink->wait();
        m_app->wait_for_in_order_work();
        EXPECT_EQ(pending.sink->settle_count(), 1);
        return reply.value_or(Reply{false, "\"never settled\""});
    }

    std::vector<EmittedEvent> events() const { return m_app->events(); }

    ~Kitchen() { m_app->stop_runtime(); }

    // The step timers as the cook page reaches them, for the commands that need them.
    std::shared_ptr<pavlune::Timers> manage_timers() {
        auto timers = std::make_shared<pavlune::Timers>();
        m_app->state().manage(timers);
        return timers;
    }

private:
    std::shared_ptr<RecordingApp> m_app;
    std::shared_ptr<orvenko::Core> m_core;
};

struct Step {
    std::string command;
    std::string payload;
    Reply reply;
};

// Runs each step and checks its reply and that it announced its event exactly once (none for a
// rejected call or a command that changes nothing by nature).
void run_steps(Kitchen& kitchen, const std::vector<Step>& steps) {
    for (const auto& step : steps) {
        SCOPED_TRACE(step.command + " " + step.payload);
        const auto events_before = kitchen.events().size();
        wait_for_next_millisecond();

        EXPECT_EQ(kitchen.call(step.command, step.payload), step.reply);

        const auto events = kitchen.events();
        const std::vector<EmittedEvent> announced(events.begin() + static_cast<std::ptrdiff_t>(events_before),
                                                  events.end());
        std::vector<EmittedEvent> expected;
        if (auto event = event_of(step.command); event && step.reply.ok)
            expected.push_back({std::nullopt, *event, nullptr});
        EXPECT_EQ(announced, expected);
    }
}

struct ListShape {
    std::vector<std::string> keys;
    std::string time_key;
};

ListShape shape_of(std::string_view list_command) {
    if (list_command == "fav_list") return {{"recipeId", "name", "thumb", "category", "area", "addedAt"}, "addedAt"};
    return {{"id", "text", "checked", "recipeId", "recipeName", "createdAt"}, "createdAt"};
}

class Store : public ::testing::Test {
protected:
    std::string database() const { return (m_folder.path() / "orvenko.sqlite").string(); }
    std::string read_only_database() const { return "file:" + database() + "?mode=ro"; }

    // The list as the page receives it, each record checked for its keys in order and for a time
    // stamped by the store during this test; the times are then dropped, since their values are the
    // clock's.
    Json listed(Kitchen& kitchen, std::string_view list_command) const {
        const auto reply = kitchen.call(std::string(list_command), "{}");
        EXPECT_TRUE(reply.ok) << reply.json;
        Json list = reply.value();
        EXPECT_TRUE(list.is_array()) << reply.json;
        const auto shape = shape_of(list_command);
        for (auto& record : list) {
            std::vector<std::string> keys;
            for (const auto& [key, value] : record.items()) keys.push_back(key);
            EXPECT_EQ(keys, shape.keys) << record.dump();
            const auto& stamped = record[shape.time_key];
            EXPECT_TRUE(stamped.is_number_integer() && stamped.get<std::int64_t>() >= m_started &&
                        stamped.get<std::int64_t>() <= orvenko::now_ms())
                << record.dump();
            record.erase(shape.time_key);
        }
        return list;
    }

private:
    test_support::TempFolder m_folder;
    const std::int64_t m_started = orvenko::now_ms();
};

// ---------------------------------------------------------------------------------------------------
// The shopping list

struct ShoppingCase {
    std::string name;
    std::vector<Step> steps;
    std::string list;        // shopping_list afterwards, without the times
    bool any_order = false;  // items stored within one call may share a millisecond
};

void PrintTo(const ShoppingCase& c, std::ostream* out) { *out << c.name; }

class ShoppingList : public Store, public ::testing::WithParamInterface<ShoppingCase> {};

TEST_P(ShoppingList, RepliesAnnouncesAndLists) {
    const auto& shopping = GetParam();
    Kitchen kitchen(database());

    run_steps(kitchen, shopping.steps);

    Json list = listed(kitchen, "shopping_list");
    if (shopping.any_order)
        std::sort(list.begin(), list.end(), [](const Json& a, const Json& b) { return a["id"] < b["id"]; });
    EXPECT_EQ(list, Json::parse(shopping.list));
}

Step add(std::string text, Reply reply) { return {"shopping_add", Json{{"text", text}}.dump(), std::move(reply)}; }
Step toggle(int id) { return {"shopping_toggle", Json{{"id", id}}.dump(), resolved("null")}; }
Step remove(int id) { return {"shopping_remove", Json{{"id", id}}.dump(), resolved("null")}; }
const Step kClearChecked{"shopping_clear_checked", "{}", resolved("null")};

std::string item(int id, std::string_view text, bool checked = false, Json recipe_id = nullptr,
                 Json recipe_name = nullptr) {
    return Json{{"id", id}, {"text", text}, {"checked", checked}, {"recipeId", recipe_id}, {"recipeName", recipe_name}}
        .dump();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShoppingList,
    ::testing::Values(
        ShoppingCase{"TrimsUnicodeWhiteSpace", {add("\u00A0Eggs\u3000", resolved("1"))}, "[" + item(1, "Eggs") + "]"},
        // Inner blanks stay; a zero-width space is not white space and stays too.
        ShoppingCase{"TrimsEveryWhiteSpaceKindAtBothEndsOnly",
                     {add("\t\n\u0085\u1680\u2000\u200A\u2028\u2029\u202F\u205F Oat  milk \r\v\f", resolved("1")),
                      add("\u200BSalt", resolved("2"))},
                     "[" + item(2, "\u200BSalt") + "," + item(1, "Oat  milk") + "]"},
        ShoppingCase{"QuotesBackslashesAndControlsComeBackAsSent",
                     {add("a \"b\" \\c\u0001d\u001fe", resolved("1"))},
                     "[" + item(1, "a \"b\" \\c\u0001d\u001fe") + "]"},
        ShoppingCase{"BlankTextStoresNothing", {add(" \u3000\t", resolved("0")), add("", resolved("0"))}, "[]"},
        ShoppingCase{"AsciiLettersMatchWithoutCase",
                     {add("eggs", resolved("1")), add("EGGS", resolved("1")), add(" Eggs ", resolved("1"))},
                     "[" + item(1, "eggs") + "]"},
        ShoppingCase{"OtherLettersMatchOnlyInTheSameCase",
                     {add("éclair", resolved("1")), add("Éclair", resolved("2")), add("éclair", resolved("1"))},
                     "[" + item(2, "Éclair") + "," + item(1, "éclair") + "]"},
        ShoppingCase{
            "FoundItemKeepsItsOwnRecipe",
            {{"shopping_add", R"({"text": "Eggs", "recipeId": "52772", "recipeName": "Teriyaki Chicken"})",
              resolved("1")},
             {"shopping_add", R"({"text": "eggs", "recipeId": "52959", "recipeName": "Baked salmon"})", resolved("1")},
             {"shopping_add", R"({"text": "Rice", "recipeId": "52772", "recipeName": null})", resolved("2")}},
            "[" + item(2, "Rice", false, "52772") + "," + item(1, "Eggs", false, "52772", "Teriyaki Chicken") + "]"},
        ShoppingCase{"DoneItemIsNotFound",
                     {add("Eggs", resolved("1")), toggle(1), add("eggs", resolved("2"))},
                     "[" + item(2, "eggs") + "," + item(1, "Eggs", true) + "]"},
        ShoppingCase{"ToggleTwiceReopens",
                     {add("Eggs", resolved("1")), toggle(1), toggle(1), add("eggs", resolved("1"))},
                     "[" + item(1, "Eggs") + "]"},
        ShoppingCase{"IdsAreNeverReused",
                     {add("Apples", resolved("1")), add("Beans", resolved("2")), remove(2), add("Beans", resolved("3")),
                      remove(3), add("Carrots", resolved("4"))},
                     "[" + item(4, "Carrots") + "," + item(1, "Apples") + "]"},
        ShoppingCase{"AddManyCountsRepeatsAndSkipsBlanks",
                     {{"shopping_add_many",
                       R"({"items": ["Milk", "milk", " ", "Bread"], "recipeId": "52854", "recipeName": "Pancakes"})",
                       resolved("3")}},
                     "[" + item(1, "Milk", false, "52854", "Pancakes") + "," +
                         item(2, "Bread", false, "52854", "Pancakes") + "]",
                     true},
        ShoppingCase{
            "AddManyCountsAnItemAlreadyOnTheList",
            {add("Milk", resolved("1")), {"shopping_add_many", R"({"items": ["MILK", "Eggs"]})", resolved("2")}},
            "[" + item(2, "Eggs") + "," + item(1, "Milk") + "]"},
        ShoppingCase{"AddManyOfNothing",
                     {{"shopping_add_many", R"({"items": []})", resolved("0")},
                      {"shopping_add_many", R"({"items": ["", "\u3000"]})", resolved("0")}},
                     "[]"},
        ShoppingCase{"OpenItemsFirstThenDoneEachNewestFirst",
                     {add("Apples", resolved("1")), add("Beans", resolved("2")), add("Carrots", resolved("3")),
                      add("Dates", resolved("4")), toggle(1), toggle(3)},
                     "[" + item(4, "Dates") + "," + item(2, "Beans") + "," + item(3, "Carrots", true) + "," +
                         item(1, "Apples", true) + "]"},
        ShoppingCase{
            "ClearCheckedRemovesOnlyDoneItems",
            {add("Apples", resolved("1")), add("Beans", resolved("2")), toggle(1), kClearChecked, kClearChecked},
            "[" + item(2, "Beans") + "]"},
        ShoppingCase{"ChangesToMissingItemsChangeNothing",
                     {add("Apples", resolved("1")), toggle(99), remove(99), remove(-1)},
                     "[" + item(1, "Apples") + "]"}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------------
// Favourites

std::string favorite(std::string_view id, std::string_view name, Json thumb = nullptr, Json category = nullptr,
                     Json area = nullptr) {
    return Json{{"recipeId", id}, {"name", name}, {"thumb", thumb}, {"category", category}, {"area", area}}.dump();
}

TEST_F(Store, FavoriteToggleStampsItsOwnTimeAndReAddingMovesToTheTop) {
    Kitchen kitchen(database());
    const std::string teriyaki =
        R"({"fav": {"recipeId": "52772", "name": "Teriyaki Chicken", "thumb": "https://img.example/t.jpg",
            "category": "Chicken", "area": "Japanese", "addedAt": 5}})";
    const std::string salmon = R"({"fav": {"recipeId": "52959", "name": "Baked salmon", "addedAt": 5}})";

    // The time sent is not kept: `listed` finds every addedAt within this test's run.
    run_steps(kitchen, {{"fav_toggle", teriyaki, resolved("true")}, {"fav_toggle", salmon, resolved("true")}});
    const std::string teriyaki_listed =
        favorite("52772", "Teriyaki Chicken", "https://img.example/t.jpg", "Chicken", "Japanese");
    const std::string salmon_listed = favorite("52959", "Baked salmon");
    EXPECT_EQ(listed(kitchen, "fav_list"), Json::parse("[" + salmon_listed + "," + teriyaki_listed + "]"));

    run_steps(kitchen, {{"fav_toggle", teriyaki, resolved("false")}});
    EXPECT_EQ(listed(kitchen, "fav_list"), Json::parse("[" + salmon_listed + "]"));

    run_steps(kitchen, {{"fav_toggle", teriyaki, resolved("true")}});
    EXPECT_EQ(listed(kitchen, "fav_list"), Json::parse("[" + teriyaki_listed + "," + salmon_listed + "]"));
}

struct FavoriteArgumentCase {
    std::string fav;  // the `fav` value as JSON text
    Reply reply;
    std::string list;  // fav_list afterwards, without the times
};

void PrintTo(const FavoriteArgumentCase& c, std::ostream* out) { *out << c.fav; }

class FavoriteArgument : public Store, public ::testing::WithParamInterface<FavoriteArgumentCase> {};

TEST_P(FavoriteArgument, IsReadOrRejectedWithItsText) {
    const auto& [fav, reply, list] = GetParam();
    Kitchen kitchen(database());

    run_steps(kitchen, {{"fav_toggle", R"({"fav": )" + fav + "}", reply}});

    EXPECT_EQ(listed(kitchen, "fav_list"), Json::parse(list));
}

Reply bad_fav(std::string_view detail) {
    return rejected("invalid args `fav` for command `fav_toggle`: " + std::string(detail));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FavoriteArgument,
    ::testing::Values(
        FavoriteArgumentCase{R"({"recipeId": "1", "name": "Soup"})", resolved("true"),
                             "[" + favorite("1", "Soup") + "]"},
        FavoriteArgumentCase{R"({"recipeId": "1", "name": "Soup", "thumb": null, "area": "Thai", "extra": [1]})",
                             resolved("true"), "[" + favorite("1", "Soup", nullptr, nullptr, "Thai") + "]"},
        FavoriteArgumentCase{R"({"name": "Soup"})", bad_fav("missing field `recipeId`"), "[]"},
        FavoriteArgumentCase{R"({"recipeId": "1"})", bad_fav("missing field `name`"), "[]"},
        FavoriteArgumentCase{R"({})", bad_fav("missing field `recipeId`"), "[]"},
        FavoriteArgumentCase{R"({"recipeId": 1, "name": "Soup"})",
                             bad_fav("invalid type: integer `1`, expected a string"), "[]"},
        FavoriteArgumentCase{R"({"recipeId": "1", "name": "Soup", "category": 2})",
                             bad_fav("invalid type: integer `2`, expected a string"), "[]"},
        FavoriteArgumentCase{R"({"recipeId": "1", "name": "Soup", "addedAt": null})",
                             bad_fav("invalid type: null, expected i64"), "[]"},
        FavoriteArgumentCase{R"({"recipeId": "1", "name": "Soup", "addedAt": 1.5})",
                             bad_fav("invalid type: floating point `1.5`, expected i64"), "[]"},
        // Wrong types and out-of-range numbers inside the favourite are refused like those at its top.
        FavoriteArgumentCase{R"({"recipeId": ["1"], "name": "Soup"})",
                             bad_fav("invalid type: sequence, expected a string"), "[]"},
        FavoriteArgumentCase{R"({"recipeId": 99999999999999999999, "name": "Soup"})",
                             bad_fav("invalid type: integer `99999999999999999999`, expected a string"), "[]"},
        FavoriteArgumentCase{R"({"recipeId": "1", "name": "Soup", "thumb": {"url": ["x"]}})",
                             bad_fav("invalid type: map, expected a string"), "[]"},
        FavoriteArgumentCase{R"({"recipeId": "1", "name": "Soup", "addedAt": [[1]]})",
                             bad_fav("invalid type: sequence, expected i64"), "[]"},
        FavoriteArgumentCase{R"({"recipeId": "1", "name": "Soup", "addedAt": 9223372036854775808})",
                             bad_fav("invalid value: integer `9223372036854775808`, expected i64"), "[]"},
        FavoriteArgumentCase{R"({"recipeId": "1", "name": "Soup", "addedAt": -99999999999999999999})",
                             bad_fav("invalid value: integer `-99999999999999999999`, expected i64"), "[]"},
        FavoriteArgumentCase{R"(["1", "Soup", null, null, {"deep": [1]}])",
                             bad_fav("invalid type: map, expected a string"), "[]"},
        FavoriteArgumentCase{R"(["1", true, null, null, null])",
                             bad_fav("invalid type: boolean `true`, expected a string"), "[]"},
        FavoriteArgumentCase{R"(["1", "Soup", "https://img.example/s.jpg", "Starter", "Thai"])", resolved("true"),
                             "[" + favorite("1", "Soup", "https://img.example/s.jpg", "Starter", "Thai") + "]"},
        FavoriteArgumentCase{R"(["1", "Soup", null, "Starter", null, 7])", resolved("true"),
                             "[" + favorite("1", "Soup", nullptr, "Starter") + "]"},
        FavoriteArgumentCase{R"(["1", "Soup", null, null])",
                             bad_fav("invalid length 4, expected struct Favorite with 6 elements"), "[]"},
        FavoriteArgumentCase{R"([])", bad_fav("invalid length 0, expected struct Favorite with 6 elements"), "[]"},
        FavoriteArgumentCase{R"(["1", "Soup", null, null, null, 7, 8])",
                             bad_fav("invalid length 7, expected fewer elements in array"), "[]"},
        FavoriteArgumentCase{R"(["1", "Soup", null, null, null, null])", bad_fav("invalid type: null, expected i64"),
                             "[]"},
        FavoriteArgumentCase{R"("x")", bad_fav("invalid type: string \"x\", expected struct Favorite"), "[]"},
        FavoriteArgumentCase{R"(null)", bad_fav("invalid type: null, expected struct Favorite"), "[]"},
        FavoriteArgumentCase{R"(52772)", bad_fav("invalid type: integer `52772`, expected struct Favorite"), "[]"}));

TEST_F(Store, FavoriteMissingFromTheCallIsRejectedWithoutAnEvent) {
    Kitchen kitchen(database());
    run_steps(kitchen,
              {{"fav_toggle", R"({"favorite": {"recipeId": "1", "name": "Soup"}})",
                rejected("invalid args `fav` for command `fav_toggle`: command fav_toggle missing required key "
                         "fav")}});
}

// ---------------------------------------------------------------------------------------------------
// Long texts

// A text of `units` UTF-16 code units, as a page counts them, that begins with `tag`: ASCII with one
// character beyond U+FFFF at the end, which counts two.
std::string text_of_units(std::string_view tag, std::size_t units) {
    std::string text(tag);
    text.append(units - tag.size() - 2, 'a');
    return text += "\U0001F34B";
}

// Item texts, recipe names, favourites and timer labels are taken as the page sends them, however
// long, within what the bridge lets through.
TEST_F(Store, LongTextsAreStoredAndListedWhole) {
    Kitchen kitchen(database());
    auto timers = kitchen.manage_timers();
    std::uint32_t step = 0;
    for (std::size_t units : {501u, 5'000u, 200'000u}) {
        SCOPED_TRACE(std::to_string(units) + " units");
        const auto text = text_of_units("one ", units);
        const auto many = text_of_units("many ", units);
        const auto recipe = text_of_units("recipe ", units);
        const auto name = text_of_units("fav ", units);
        const auto label = text_of_units("label ", units);
        const auto recipe_id = std::to_string(units);
        kitchen.call("shopping_clear_checked", "{}");

        const auto first = kitchen.call("shopping_add", Json{{"text", text}, {"recipeName", recipe}}.dump());
        ASSERT_TRUE(first.ok) << first.json.substr(0, 200);
        EXPECT_EQ(kitchen.call("shopping_add_many", Json{{"items", {many, "Eggs"}}, {"recipeName", recipe}}.dump()),
                  resolved("2"));
        EXPECT_EQ(kitchen.call("fav_toggle", Json{{"fav", {{"recipeId", recipe_id}, {"name", name}}}}.dump()),
                  resolved("true"));
        EXPECT_EQ(kitchen.call("timer_start", Json{{"step", step}, {"secs", 600}, {"label", label}}.dump()),
                  resolved("null"));

        std::vector<std::string> texts, recipes;
        for (const auto& entry : listed(kitchen, "shopping_list")) {
            texts.push_back(entry["text"]);
            recipes.push_back(entry["recipeName"]);
        }
        EXPECT_THAT(texts, ::testing::UnorderedElementsAre(text, many, "Eggs"));
        EXPECT_THAT(recipes, ::testing::Each(recipe));
        EXPECT_EQ(listed(kitchen, "fav_list").front()["name"], name);
        EXPECT_EQ(timers->list().back().label, label);
        for (const auto& entry : listed(kitchen, "shopping_list"))
            kitchen.call("shopping_toggle", Json{{"id", entry["id"]}}.dump());
        ++step;
    }
    timers->cancel_all();
}

// ---------------------------------------------------------------------------------------------------
// Settings

TEST_F(Store, SettingsAllListsEveryKeyOnceWithItsLatestValue) {
    Kitchen kitchen(database());
    run_steps(kitchen, {{"settings_all", "{}", resolved("{}")},
                        {"settings_set", R"({"key": "onboarded", "value": ""})", resolved("null")},
                        {"settings_set", R"({"key": "notifications", "value": "1"})", resolved("null")},
                        {"settings_set", R"({"key": "notifications", "value": "0"})", resolved("null")}});

    const auto reply = kitchen.call("settings_all", "{}");
    ASSERT_TRUE(reply.ok);
    // Parsing would hide a repeated key, so the text itself is searched.
    const auto occurrences = [&](std::string_view text) {
        std::size_t count = 0;
        for (auto at = reply.json.find(text); at != std::string::npos; at = reply.json.find(text, at + 1)) ++count;
        return count;
    };
    EXPECT_EQ(occurrences("\"notifications\""), 1u) << reply.json;
    EXPECT_EQ(nlohmann::json::parse(reply.json), nlohmann::json::parse(R"({"onboarded": "", "notifications": "0"})"));
}

// ---------------------------------------------------------------------------------------------------
// A database that fails

TEST_F(Store, ReadOnlyFileStillListsAndAnnouncesButChangesNothing) {
    const std::vector<Step> seed{
        add("Flour", resolved("1")),
        add("Sugar", resolved("2")),
        toggle(2),
        {"fav_toggle", R"({"fav": ["52772", "Teriyaki Chicken", null, null, null]})", resolved("true")},
        {"settings_set", R"({"key": "notifications", "value": "0"})", resolved("null")}};
    const Json shopping = Json::parse("[" + item(1, "Flour") + "," + item(2, "Sugar", true) + "]");
    const Json favorites = Json::parse("[" + favorite("52772", "Teriyaki Chicken") + "]");
    {
        Kitchen writable(database());
        run_steps(writable, seed);
    }
    {
        // See db_test: root ignores permission bits, and "mode=ro" gives the state SQLite falls back to.
        Kitchen read_only(read_only_database());
        test_support::LogCapture log("pavlune_lib");
        EXPECT_EQ(listed(read_only, "shopping_list"), shopping);
        EXPECT_EQ(listed(read_only, "fav_list"), favorites);

        run_steps(read_only,
                  {add("Butter", resolved("0")),
                   // The lookup still reads, so an open item is found.
                   add(" flour ", resolved("1")),
                   {"shopping_add_many", R"({"items": ["Butter", "FLOUR", "", "Sugar"]})", resolved("1")},
                   toggle(1),
                   toggle(2),
                   remove(1),
                   kClearChecked,
                   // The writes fail, and the replies tell what the file still holds.
                   {"fav_toggle", R"({"fav": {"recipeId": "52959", "name": "Baked salmon"}})", resolved("false")},
                   {"fav_toggle", R"({"fav": {"recipeId": "52772", "name": "Teriyaki Chicken"}})", resolved("true")},
                   {"settings_set", R"({"key": "notifications", "value": "1"})",
                    rejected("attempt to write a readonly database")},
                   {"settings_all", "{}", resolved(R"({"notifications":"0"})")}});

        EXPECT_EQ(listed(read_only, "shopping_list"), shopping);
        EXPECT_EQ(listed(read_only, "fav_list"), favorites);

        // Each kind of failure is logged once, as a warning, and no item's text is in the log.
        const auto records = log.records();
        const test_support::LogRecord fav_failure{spdlog::level::warn,
                                                  "store: fav_toggle failed: attempt to write a readonly database"};
        EXPECT_EQ(std::ranges::count(records, fav_failure), 1);
        std::set<std::string> texts;
        for (const auto& record : records) {
            EXPECT_EQ(record.level, spdlog::level::warn) << record.text;
            EXPECT_TRUE(texts.insert(record.text).second) << "logged twice: " << record.text;
            for (std::string_view item : {"Butter", "flour", "Baked salmon", "Teriyaki"})
                EXPECT_EQ(record.text.find(item), std::string::npos) << record.text;
        }
    }
    Kitchen reopened(database());
    EXPECT_EQ(listed(reopened, "shopping_list"), shopping);
    EXPECT_EQ(listed(reopened, "fav_list"), favorites);
}

// A tmpfs of 1 MiB in a temporary folder, mounted for one test (which needs root), that can be
// filled to the last page and emptied again.
class SmallFileSystem {
public:
    SmallFileSystem() {
        if (::mount("tmpfs", path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") == 0)
            m_mounted = true;
        else
            m_refusal = std::strerror(errno);
    }
    ~SmallFileSystem() {
        if (m_mounted) ::umount2(path().c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& refusal() const { return m_refusal; }
    const std::filesystem::path& path() const { return m_folder.path(); }

    // Writes one file until the file system has no room left.
    void fill() {
        const int fd = ::open(filler().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const std::vector<char> block(64 * 1024, 'x');
        for (std::size_t size = block.size(); size > 0;) {
            if (::write(fd, block.data(), size) < 0) {
                ASSERT_EQ(errno, ENOSPC) << std::strerror(errno);
                size /= 2;
            }
        }
        ::close(fd);
    }
    void empty() { std::filesystem::remove(filler()); }

private:
    std::filesystem::path filler() const { return path() / "filler"; }

    test_support::TempFolder m_folder;
    bool m_mounted = false;
    std::string m_refusal;
};

TEST_F(Store, FullFileSystemStoresNothingAndTheRepliesSaySo) {
    SmallFileSystem disk;
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.refusal();
    Kitchen kitchen((disk.path() / "orvenko.sqlite").string());
    run_steps(kitchen,
              {add("Flour", resolved("1")),
               {"fav_toggle", R"({"fav": {"recipeId": "52772", "name": "Teriyaki Chicken"}})", resolved("true")}});
    const Json shopping = Json::parse("[" + item(1, "Flour") + "]");
    const Json favorites = Json::parse("[" + favorite("52772", "Teriyaki Chicken") + "]");

    disk.fill();
    run_steps(kitchen,
              {add("Butter", resolved("0")),
               // Reading needs no room, so an open item is still found.
               add(" flour ", resolved("1")),
               {"shopping_add_many", R"({"items": ["Butter", "FLOUR", "Sugar"]})", resolved("1")},
               toggle(1),
               // Each reply is what the file holds afterwards: not saved, and not removed.
               {"fav_toggle", R"({"fav": {"recipeId": "52959", "name": "Baked salmon"}})", resolved("false")},
               {"fav_toggle", R"({"fav": {"recipeId": "52772", "name": "Teriyaki Chicken"}})", resolved("true")}});
    EXPECT_EQ(listed(kitchen, "shopping_list"), shopping);
    EXPECT_EQ(listed(kitchen, "fav_list"), favorites);

    // With room again, the same connection stores the next add beside everything kept.
    disk.empty();
    run_steps(kitchen, {add("Butter", resolved("2"))});
    EXPECT_EQ(listed(kitchen, "shopping_list"), Json::parse("[" + item(2, "Butter") + "," + item(1, "Flour") + "]"));
    EXPECT_EQ(listed(kitchen, "fav_list"), favorites);
}

TEST_F(Store, MissingTablesReadAsEmptyListsAndWritesAsNothingStored) {
    Kitchen kitchen(database(), {});
    run_steps(kitchen, {add("Eggs", resolved("0")),
                        {"shopping_add_many", R"({"items": ["Eggs", "Milk"]})", resolved("0")},
                        toggle(1),
                        remove(1),
                        kClearChecked,
                        {"fav_toggle", R"({"fav": {"recipeId": "1", "name": "Soup"}})", resolved("false")},
                        {"shopping_list", "{}", resolved("[]")},
                        {"fav_list", "{}", resolved("[]")}});
}

}  // namespace
