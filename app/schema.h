#pragma once
// The kitchen application's own tables. These texts travel in the application's schema list and run
// on every open of the database, after the core's tables, so they must stay "IF NOT EXISTS": an
// existing table is kept exactly as it is, rows included. There is no migration, so changing a column
// here changes nothing in a file that already exists.

#include <string_view>

namespace pavlune {

inline constexpr std::string_view kFavoritesSchema =
    "CREATE TABLE IF NOT EXISTS favorites (\n"
    "        recipe_id TEXT PRIMARY KEY,\n"
    "        name TEXT NOT NULL,\n"
    "        thumb TEXT,\n"
    "        category TEXT,\n"
    "        area TEXT,\n"
    "        added_at INTEGER NOT NULL\n"
    "    )";

// AUTOINCREMENT rather than a plain rowid key: ids are handed to the pages, and a removed item's id
// must never come back as a different item.
inline constexpr std::string_view kShoppingItemsSchema =
    "CREATE TABLE IF NOT EXISTS shopping_items (\n"
    "        id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "        text TEXT NOT NULL,\n"
    "        checked INTEGER NOT NULL DEFAULT 0,\n"
    "        recipe_id TEXT,\n"
    "        recipe_name TEXT,\n"
    "        created_at INTEGER NOT NULL\n"
    "    )";

// Files written by earlier builds hold these exact texts in their schema table; a stray edit to the
// layout would go unnoticed by SQLite but not by these checks.
static_assert(kFavoritesSchema.size() == 204);
static_assert(kShoppingItemsSchema.size() == 253);

}  // namespace pavlune
