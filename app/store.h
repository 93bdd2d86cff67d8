#pragma once
// Favourites and the shopping list, kept in two tables of the Core's database. Database failures
// never reach the caller: lists come back empty, writes are ignored, and every change (or attempt)
// is announced to all pages after the lock is released. UI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/favorite.h"
#include "core/core.h"
#include "core/db.h"
#include "shell/shell.h"

namespace pavlune::store {

// The id of the open item with the same text (ASCII letters compared without case) or of a new
// item; 0 for a blank text or when nothing could be stored.
std::int64_t shopping_insert_unique(orvenko::Db& db, std::string_view text, const std::optional<std::string>& recipe_id,
                                    const std::optional<std::string>& recipe_name);

std::int64_t shopping_add(shell::App& app, orvenko::Core& core, const std::string& text,
                          const std::optional<std::string>& recipe_id, const std::optional<std::string>& recipe_name);
std::int64_t shopping_add_many(shell::App& app, orvenko::Core& core, const std::vector<std::string>& items,
                               const std::optional<std::string>& recipe_id,
                               const std::optional<std::string>& recipe_name);
std::vector<ShoppingItem> shopping_list(orvenko::Core& core);
void shopping_toggle(shell::App& app, orvenko::Core& core, std::int64_t id);
void shopping_remove(shell::App& app, orvenko::Core& core, std::int64_t id);
void shopping_clear_checked(shell::App& app, orvenko::Core& core);

// True when the recipe is a favourite afterwards.
bool fav_toggle(shell::App& app, orvenko::Core& core, const Favorite& fav);
std::vector<Favorite> fav_list(orvenko::Core& core);

}  // namespace pavlune::store
