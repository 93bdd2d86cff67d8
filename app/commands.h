#pragma once
// Cook mode: the recipe being cooked, the cook window shown with it, the display kept awake.

#include <memory>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "app/timers.h"
#include "base/error.h"
#include "base/guarded.h"
#include "base/json_text.h"
#include "core/core.h"
#include "shell/shell.h"

namespace pavlune {

// The recipe being cooked, stored as the web API gave it.
struct CookState {
    orvenko::Guarded<std::optional<orvenko::Json>> recipe;
};

// Reads the recipe (cached up to seven days), stores it, shows the cook window, keeps the display
// awake and sends the recipe to the cook page, in that order. A failed read changes nothing.
asio::awaitable<orvenko::Result<orvenko::Json>> cook_open(std::shared_ptr<shell::App> app,
                                                          std::shared_ptr<orvenko::Core> core,
                                                          std::shared_ptr<CookState> cook, std::string recipe_id);
// Hides the cook window, lets the display sleep, cancels every step timer and forgets the recipe.
void cook_close(shell::App& app, CookState& cook, Timers& timers);
std::optional<orvenko::Json> cook_current(CookState& cook);

}  // namespace pavlune
