/*
 * Runs background jobs around the daily recipe: a periodic refresh of the cached copy and two
 * once-a-day notifications built from it. kitchen_jobs pairs each job name with a schedule and a
 * factory that starts its coroutine. daily_refresh and fetch_daily both read the same path through
 * the core's cached HTTP get, but with different maximum ages. The idea builders turn the fetched
 * JSON into a title, a body and a route, which job_notify passes to the core.
 */
#include "app/jobs.h"

#include <chrono>

#include <fmt/format.h>

#include "base/log.h"
#include "core/core.h"
#include "core/toast.h"

namespace pavlune {

namespace {

using namespace std::chrono_literals;
using orvenko::Json;

constexpr std::string_view kDailyPath = "/api/daily";
// The pages read today's pick with this age too, so a page right after a refresh reads the cache.
constexpr auto kRefreshAge = 21'600s;
// A day is longer than kRefreshAge, so a copy stored by the refresh still qualifies when an idea
// is built.
constexpr auto kIdeaAge = 86'400s;

// Gives the member only when the pick is an object and the member is a string; {"name": 5} gives
// none.
std::optional<std::string> text_member(const std::optional<Json>& pick, const char* key) {
    if (!pick || !pick->is_object()) return std::nullopt;
    auto it = pick->find(key);
    if (it == pick->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The number of elements in the ingredients array, or 0 when it is missing or not an array.
std::size_t ingredient_count(const std::optional<Json>& pick) {
    if (!pick || !pick->is_object()) return 0;
    auto it = pick->find("ingredients");
    return it != pick->end() && it->is_array() ? it->size() : 0;
}

std::string recipe_route(const std::optional<Json>& pick) {
    // A pick without a string id yields "/recipe?id=" with an empty value.
    return "/recipe?id=" + text_member(pick, "id").value_or("");
}

// Wraps a coroutine function as a factory: the lambda captures nothing and starts a fresh
// coroutine with the app it receives on each run.
template <auto Body>
orvenko::JobFactory factory() {
    return [](std::shared_ptr<shell::App> app) { return Body(std::move(app)); };
}

}  // namespace

std::vector<orvenko::JobSpec> kitchen_jobs() {
    // The refresh runs first 20 s after the start and then every six hours; each idea job fires at
    // the time stored under its settings key, or at the default time when none is stored.
    return {
        {.name = "daily-refresh",
         .schedule = orvenko::Interval{.first = 20s, .every = 21'600s},
         .run = factory<daily_refresh>()},
        {.name = "dinner-idea",
         .schedule = orvenko::Daily{.days = std::nullopt, .time_key = "notify.dinner_time", .default_time = "17:00"},
         .run = factory<dinner_idea>()},
        {.name = "morning-idea",
         .schedule = orvenko::Daily{.days = std::nullopt, .time_key = "notify.morning_time", .default_time = "09:00"},
         .run = factory<morning_idea>()},
    };
}

asio::awaitable<void> daily_refresh(std::shared_ptr<shell::App> app) {
    auto core = app->state().get<orvenko::Core>();
    auto& log = orvenko::log::target("pavlune_lib::jobs");
    // A failed read is only logged; the next attempt comes at the next interval.
    auto read = co_await core->http->cached_get(app, core->db, std::string(kDailyPath), kRefreshAge);
    if (read)
        log.info("daily-refresh: {} ({})", text_member(read->data, "name").value_or("?"),
                 orvenko::to_string(read->source));
    else
        log.warn("daily-refresh: {}", read.error().message);
}

asio::awaitable<std::optional<Json>> fetch_daily(std::shared_ptr<shell::App> app) {
    auto core = app->state().get<orvenko::Core>();
    auto read = co_await core->http->cached_get(app, core->db, std::string(kDailyPath), kIdeaAge);
    if (!read) co_return std::nullopt;
    co_return std::move(read->data);
}

void job_notify(const std::shared_ptr<shell::App>& app, std::string title, std::string body, std::string route) {
    auto core = app->state().get<orvenko::Core>();
    (void)orvenko::notify(*core, app, std::move(title), std::move(body), std::move(route));
}

Idea dinner_idea_for(const std::optional<Json>& pick) {
    // Without a pick, dinner still gets a generic notification that opens "/".
    if (!pick)
        return {"What's for dinner tonight?",
                "Tell Pavlune what's in your kitchen \u2014 dinner, decided in 30 seconds.", "/"};
    std::string description;
    // Category and area are joined with a middle dot, skipping absent ones: "Seafood" and
    // "Japanese" give "Seafood · Japanese". With neither, the body starts " · 3 ingredients".
    for (const char* key : {"category", "area"}) {
        auto part = text_member(pick, key);
        if (!part) continue;
        if (!description.empty()) description += " \u00b7 ";
        description += *part;
    }
    return {fmt::format("Tonight: {}", text_member(pick, "name").value_or("Tonight's pick")),
            fmt::format("{} \u00b7 {} ingredients \u00b7 open Cook Mode when you're ready", description,
                        ingredient_count(pick)),
            recipe_route(pick)};
}

std::optional<Idea> morning_idea_for(const std::optional<Json>& pick) {
    // Without a pick the morning job sends nothing.
    if (!pick) return std::nullopt;
    return Idea{"Today's recipe is up",
                fmt::format("{} \u2014 add the ingredients to your list before you head out.",
                            text_member(pick, "name").value_or("Today's recipe")),
                recipe_route(pick)};
}

asio::awaitable<void> dinner_idea(std::shared_ptr<shell::App> app) {
    // Dinner sends a notification on every run, with or without a pick.
    auto idea = dinner_idea_for(co_await fetch_daily(app));
    job_notify(app, std::move(idea.title), std::move(idea.body), std::move(idea.route));
}

asio::awaitable<void> morning_idea(std::shared_ptr<shell::App> app) {
    if (auto idea = morning_idea_for(co_await fetch_daily(app)))
        job_notify(app, std::move(idea->title), std::move(idea->body), std::move(idea->route));
}

}  // namespace pavlune
