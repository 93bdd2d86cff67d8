// The kitchen's jobs: what the ideas say about a pick, and where the pick comes from, against the
// stand-in service in-process and a real cache.

#include "app/jobs.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include "core/core.h"
#include "pavlune/service/service.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_app.h"
#include "tests/support/temp_folder.h"

namespace pavlune {
// Placing this in namespace pavlune lets argument-dependent lookup find it, so gtest failures
// print an Idea as title, body and route.
void PrintTo(const Idea& idea, std::ostream* out) { *out << idea.title << " | " << idea.body << " | " << idea.route; }
}  // namespace pavlune

namespace {

using namespace std::chrono_literals;
using orvenko::Json;
using pavlune::Idea;

// The ideas use the ingredients array only for its count of seven, not for its contents.
const Json kLentilSoup = Json::parse(R"({"id": "123", "name": "Lentil Soup", "category": "Vegetarian",
    "area": "Indian", "ingredients": [1, 2, 3, 4, 5, 6, 7]})");

// Returns a copy of pick with key set to value. When value is the discarded marker, the key is
// erased instead.
Json with(Json pick, const std::string& key, Json value) {
    if (value.is_discarded())
        pick.erase(key);
    else
        pick[key] = std::move(value);
    return pick;
}
// A discarded value is used here only as the marker that tells with() to remove a key.
const Json kAbsent = Json(Json::value_t::discarded);

TEST(KitchenIdeas, TheDinnerIdeaDescribesThePickOrInvites) {
    // Rows in order: a full pick; a missing category, which drops its separator; an area that is
    // not text, which leaves an empty leading part; non-array ingredients, which count as 0; a
    // null name, which becomes "Tonight's pick"; a numeric id, which leaves the route id empty; a
    // non-object pick; and no pick, which gives the invitation.
    const std::pair<std::optional<Json>, Idea> cases[] = {
        {kLentilSoup,
         {"Tonight: Lentil Soup",
          "Vegetarian \u00b7 Indian \u00b7 7 ingredients \u00b7 open Cook Mode when you're ready", "/recipe?id=123"}},
        {with(kLentilSoup, "category", kAbsent),
         {"Tonight: Lentil Soup", "Indian \u00b7 7 ingredients \u00b7 open Cook Mode when you're ready",
          "/recipe?id=123"}},
        {with(with(kLentilSoup, "category", kAbsent), "area", 5),
         {"Tonight: Lentil Soup", " \u00b7 7 ingredients \u00b7 open Cook Mode when you're ready", "/recipe?id=123"}},
        {with(kLentilSoup, "ingredients", "seven"),
         {"Tonight: Lentil Soup",
          "Vegetarian \u00b7 Indian \u00b7 0 ingredients \u00b7 open Cook Mode when you're ready", "/recipe?id=123"}},
        {with(with(kLentilSoup, "name", nullptr), "id", 123),
         {"Tonight: Tonight's pick",
          "Vegetarian \u00b7 Indian \u00b7 7 ingredients \u00b7 open Cook Mode when you're ready", "/recipe?id="}},
        {Json::array(),
         {"Tonight: Tonight's pick", " \u00b7 0 ingredients \u00b7 open Cook Mode when you're ready", "/recipe?id="}},
        {std::nullopt,
         {"What's for dinner tonight?", "Tell Pavlune what's in your kitchen \u2014 dinner, decided in 30 seconds.",
          "/"}},
    };
    for (const auto& [pick, idea] : cases)
        EXPECT_EQ(pavlune::dinner_idea_for(pick), idea) << (pick ? pick->dump() : "none");
}

TEST(KitchenIdeas, TheMorningIdeaNamesThePickOrSaysNothing) {
    // The same name and id fallbacks apply as for dinner, but with no pick the morning idea is
    // nullopt rather than an invitation.
    EXPECT_EQ(pavlune::morning_idea_for(kLentilSoup),
              (Idea{"Today's recipe is up", "Lentil Soup \u2014 add the ingredients to your list before you head out.",
                    "/recipe?id=123"}));
    EXPECT_EQ(pavlune::morning_idea_for(with(with(kLentilSoup, "name", nullptr), "id", 123)),
              (Idea{"Today's recipe is up",
                    "Today's recipe \u2014 add the ingredients to your list before you head out.", "/recipe?id="}));
    EXPECT_EQ(pavlune::morning_idea_for(std::nullopt), std::nullopt);
}

class TodaysPick : public ::testing::Test {
protected:
    // One service is started for the whole suite and shared by its tests; last_path asks it for
    // its port.
    static void SetUpTestSuite() { service = std::move(*pavlune::service::Service::start({})); }
    static void TearDownTestSuite() { service.reset(); }

    // Must be called before fetching. It points the Http client at origin, opens this test's
    // database and gives core to the app state.
    void use_origin(const std::string& origin) {
        core->http = orvenko::Http::make(origin, "1.2.3");
        core->db = *orvenko::Db::open(folder.path() / "orvenko.sqlite", {});
        app->state().manage(core);
    }
    template <class T>
    T run(asio::awaitable<T> task) {
        // The task is spawned on the app's io context and the test thread blocks on the future, so
        // an exception in the task is rethrown from get().
        return asio::co_spawn(app->runtime().io(), std::move(task), asio::use_future).get();
    }
    static std::string last_path() {
        httplib::Client client("127.0.0.1", service->port());
        // /__last returns, as JSON, the path of the most recent request the service received.
        return Json::parse(client.Get("/__last")->body)["path"].get<std::string>();
    }

    static inline std::unique_ptr<pavlune::service::Service> service;
    test_support::TempFolder folder;
    std::shared_ptr<test_support::RecordingApp> app = std::make_shared<test_support::RecordingApp>();
    std::shared_ptr<orvenko::Core> core = std::make_shared<orvenko::Core>();
};

TEST_F(TodaysPick, APickYoungerThanADayComesFromTheCacheWithoutARequest) {
    use_origin(service->origin());
    // The cache key is the origin followed by /api/daily, stamped one hour old (3 600 000 ms),
    // which is well inside a day.
    core->db->cache_put(service->origin() + "/api/daily", R"({"name":"Cached soup"})", orvenko::now_ms() - 3'600'000);
    // This request happens first, so any request made by fetch_daily would change the last path.
    httplib::Client("127.0.0.1", service->port()).Get("/api/categories");

    auto pick = run(pavlune::fetch_daily(app));

    ASSERT_TRUE(pick);
    EXPECT_EQ((*pick)["name"], "Cached soup");
    EXPECT_EQ(last_path(), "/api/categories") << "no request for today's pick";
}

TEST_F(TodaysPick, OfflineWithoutACopyThereIsNoPick) {
    use_origin("http://127.0.0.1:9");  // nothing listens on the discard port
    // With nothing listening and an empty cache, the result is nullopt.
    EXPECT_EQ(run(pavlune::fetch_daily(app)), std::nullopt);
}

TEST_F(TodaysPick, TheRefreshLogsWhatItReadAndFromWhere) {
    use_origin(service->origin());
    test_support::LogCapture log("pavlune_lib::jobs");
    // The first refresh fetches live. The second, on the same database, reads the cache, and each
    // logs one line tagged with its source.
    run(pavlune::daily_refresh(app));
    run(pavlune::daily_refresh(app));
    auto records = log.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[0].text.starts_with("daily-refresh: ") && records[0].text.ends_with(" (live)"))
        << records[0].text;
    EXPECT_TRUE(records[1].text.ends_with(" (cache)")) << records[1].text;
}

// The refresh interval comes first, followed by the two daily ideas, neither with a weekday list,
// each with its own setting key and default time.
TEST(KitchenJobTable, ThreeJobsInOrderWithTheirSchedules) {
    auto jobs = pavlune::kitchen_jobs();
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[0].name, "daily-refresh");
    auto refresh = std::get<orvenko::Interval>(jobs[0].schedule);
    EXPECT_EQ(refresh.first, 20s);
    EXPECT_EQ(refresh.every, 21'600s);
    for (auto [index, name, key, time] : {std::tuple{1, "dinner-idea", "notify.dinner_time", "17:00"},
                                          std::tuple{2, "morning-idea", "notify.morning_time", "09:00"}}) {
        EXPECT_EQ(jobs[index].name, name);
        auto daily = std::get<orvenko::Daily>(jobs[index].schedule);
        EXPECT_EQ(daily.days, std::nullopt);
        EXPECT_EQ(daily.time_key, key);
        EXPECT_EQ(daily.default_time, time);
    }
}

}  // namespace
