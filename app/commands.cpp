/*
 * Opens, closes and reads cook mode around one shared CookState whose recipe is guarded by a
 * mutex. cook_open awaits the cached recipe read and stores it under the lock, then shows the
 * window and sends the recipe on. cook_close hides the window, cancels the timers and then clears
 * the recipe. cook_current returns a copy taken under the same lock.
 */
#include "app/commands.h"

#include <chrono>

#include "base/percent.h"
#include "core/awake.h"
#include "core/events.h"
#include "core/startup.h"

namespace pavlune {

namespace {

// 604800 seconds is 7 × 24 × 3600, a week.
constexpr std::chrono::seconds kRecipeAge{604'800};

}  // namespace

asio::awaitable<orvenko::Result<orvenko::Json>> cook_open(std::shared_ptr<shell::App> app,
                                                          std::shared_ptr<orvenko::Core> core,
                                                          std::shared_ptr<CookState> cook, std::string recipe_id) {
    // The same path the pages read the recipe under, so both use one cached copy.
    auto read = co_await core->http->cached_get(app, core->db,
                                                "/api/recipe/" + orvenko::encode_uri_component(recipe_id), kRecipeAge);
    // Returning before the store keeps any earlier recipe in place.
    if (!read) co_return std::unexpected(std::move(read.error()));
    {
        // The lock is held only for the store, so it is released before the window is shown and
        // the event is sent.
        std::scoped_lock lock(cook->recipe.mutex);
        cook->recipe.value = read->data;
    }
    orvenko::show_window(*app, "cook");
    orvenko::set_keep_awake(true);
    app->emit_to("cook", orvenko::events::kCookRecipe, read->data);
    co_return std::move(read->data);
}

void cook_close(shell::App& app, CookState& cook, Timers& timers) {
    if (auto window = app.window("cook")) window->hide();
    orvenko::set_keep_awake(false);
    timers.cancel_all();
    std::scoped_lock lock(cook.recipe.mutex);
    cook.recipe.value.reset();
}

std::optional<orvenko::Json> cook_current(CookState& cook) {
    std::scoped_lock lock(cook.recipe.mutex);
    return cook.recipe.value;
}

}  // namespace pavlune
