/*
 * Stores favourites and shopping items in the core's SQLite database with fixed SQL texts. Each
 * operation takes the database lock, runs its statements and logs failures once through
 * note_failure. Writes announce a change event once the lock scope has ended. Lists go through
 * read_rows, whose per-row reader skips rows it cannot read. Adds go through
 * shopping_insert_unique, which reuses an unchecked item with the same text.
 */
#include "app/store.h"

#include <fmt/format.h>

#include "base/clock.h"
#include "base/log.h"
#include "base/utf8.h"
#include "core/events.h"

namespace pavlune::store {

namespace {

// SQLite's lower() folds ASCII letters, so "Milk" matches "milk". checked=0 means a ticked item
// with the same text does not block a new one.
constexpr std::string_view kFindOpenItem = "SELECT id FROM shopping_items WHERE lower(text)=lower(?1) AND checked=0";
constexpr std::string_view kInsertItem =
    "INSERT INTO shopping_items(text, checked, recipe_id, recipe_name, created_at) VALUES(?1,0,?2,?3,?4)";
// Unchecked items come before checked ones, and the newest comes first within each group.
constexpr std::string_view kListItems =
    "SELECT id, text, checked, recipe_id, recipe_name, created_at FROM shopping_items ORDER BY checked ASC, "
    "created_at DESC";
// 1 - checked flips 0 to 1 and 1 to 0.
constexpr std::string_view kToggleItem = "UPDATE shopping_items SET checked = 1 - checked WHERE id=?1";
constexpr std::string_view kRemoveItem = "DELETE FROM shopping_items WHERE id=?1";
constexpr std::string_view kClearChecked = "DELETE FROM shopping_items WHERE checked=1";
constexpr std::string_view kIsFavorite = "SELECT 1 FROM favorites WHERE recipe_id=?1";
constexpr std::string_view kRemoveFavorite = "DELETE FROM favorites WHERE recipe_id=?1";
constexpr std::string_view kInsertFavorite =
    "INSERT INTO favorites(recipe_id, name, thumb, category, area, added_at) VALUES(?1,?2,?3,?4,?5,?6)";
constexpr std::string_view kListFavorites =
    "SELECT recipe_id, name, thumb, category, area, added_at FROM favorites ORDER BY added_at DESC";

// The event has no payload; listeners learn only that something changed.
void announce(shell::App& app, std::string_view event) { app.emit(event, nullptr); }

// A failure is logged the first time it happens for each operation and SQLite code. The pages hear
// nothing of it (the store's commands never reject), and the text names no item.
template <class T>
void note_failure(std::string_view operation, const orvenko::Result<T>& outcome) {
    // Successes return at once. A failure is logged only when first_time sees a new key made of
    // operation, error domain and code, so the same error on every add is logged once.
    if (outcome || !orvenko::log::first_time(fmt::format(
                       "store {} {} {}", operation, orvenko::name_of(outcome.error().domain), outcome.error().code)))
        return;
    orvenko::log::target("pavlune_lib").warn("store: {} failed: {}", operation, outcome.error().message);
}

// Reads rows until the end or the first failure; rows whose columns have other types are skipped.
template <class Row, class Read>
std::vector<Row> read_rows(orvenko::Db& db, std::string_view operation, std::string_view sql, Read read) {
    std::vector<Row> rows;
    auto connection = db.lock();
    auto statement = connection->prepare_cached(sql);
    note_failure(operation, statement);
    if (!statement) return rows;
    while (true) {
        auto more = statement->step();
        note_failure(operation, more);
        // Stops on a step error or when step reports no further row.
        if (!more || !*more) break;
        // A row the reader rejects is dropped, and reading goes on with the next one.
        if (auto row = read(*statement)) rows.push_back(std::move(*row));
    }
    return rows;
}

// A step that yields a row means the recipe is a favourite; errors are passed up unchanged.
orvenko::Result<bool> is_favorite(orvenko::sqlite::Connection& connection, const std::string& recipe_id) {
    auto check = connection.prepare_bound(kIsFavorite, recipe_id);
    if (!check) return std::unexpected(std::move(check.error()));
    return check->step();
}

// Three outcomes: an empty outer value means the column could not be read as text, so the row is
// rejected; an empty inner value means SQL NULL; otherwise the text.
std::optional<std::optional<std::string>> nullable_text(const orvenko::sqlite::Statement& row, int column) {
    if (row.column_is_null(column)) return std::optional<std::string>();
    auto text = row.column_text(column);
    if (!text) return std::nullopt;
    return text;
}

// With an id, it is bound as ?1; without one, the SQL runs with no parameters.
void run_one(orvenko::Db& db, std::string_view operation, std::string_view sql,
             std::optional<std::int64_t> id = std::nullopt) {
    auto connection = db.lock();
    note_failure(operation, id ? connection->execute(sql, *id) : connection->execute(sql));
}

}  // namespace

std::int64_t shopping_insert_unique(orvenko::Db& db, std::string_view text, const std::optional<std::string>& recipe_id,
                                    const std::optional<std::string>& recipe_name) {
    // Text is trimmed before the lookup and before storing, so "  eggs " is stored as "eggs".
    // Blank text returns 0 without touching the database.
    std::string_view trimmed = orvenko::utf8::trim_white_space(text);
    if (trimmed.empty()) return 0;
    // One lock from the lookup to reading the new id, so the last inserted row id is this insert's.
    auto connection = db.lock();
    auto found = connection->prepare_bound(kFindOpenItem, trimmed);
    note_failure("shopping_add", found);
    if (found) {
        auto row = found->step();
        note_failure("shopping_add", row);
        // An open match returns its id with no insert, and the recipe fields of this call are not
        // applied to it.
        if (row && *row)
            if (auto id = found->column_int64(0)) return *id;
    }
    // The insert also runs when the lookup failed.
    auto inserted = connection->execute(kInsertItem, trimmed, recipe_id, recipe_name, orvenko::now_ms());
    note_failure("shopping_add", inserted);
    // A positive count of changed rows means a row went in, and its id is read under the same
    // lock.
    return inserted && *inserted > 0 ? connection->last_insert_rowid() : 0;
}

std::int64_t shopping_add(shell::App& app, orvenko::Core& core, const std::string& text,
                          const std::optional<std::string>& recipe_id, const std::optional<std::string>& recipe_name) {
    std::int64_t id = shopping_insert_unique(*core.db, text, recipe_id, recipe_name);
    // The event is sent even when nothing was stored and the id is 0.
    announce(app, orvenko::events::kShoppingChanged);
    return id;
}

std::int64_t shopping_add_many(shell::App& app, orvenko::Core& core, const std::vector<std::string>& items,
                               const std::optional<std::string>& recipe_id,
                               const std::optional<std::string>& recipe_name) {
    std::int64_t stored = 0;
    // Counts items that give a non-zero id, including matches to existing open items: ["eggs", "
    // ", "milk"] with milk already open gives 2. A single event covers the whole batch.
    for (const auto& text : items)
        if (shopping_insert_unique(*core.db, text, recipe_id, recipe_name) > 0) ++stored;
    announce(app, orvenko::events::kShoppingChanged);
    return stored;
}

std::vector<ShoppingItem> shopping_list(orvenko::Core& core) {
    return read_rows<ShoppingItem>(
        *core.db, "shopping_list", kListItems,
        [](const orvenko::sqlite::Statement& row) -> std::optional<ShoppingItem> {
            auto id = row.column_int64(0);
            auto text = row.column_text(1);
            auto checked = row.column_int64(2);
            auto recipe_id = nullable_text(row, 3);
            auto recipe_name = nullable_text(row, 4);
            auto created_at = row.column_int64(5);
            // A single unreadable column drops the whole row.
            if (!id || !text || !checked || !recipe_id || !recipe_name || !created_at) return std::nullopt;
            return ShoppingItem{
                *id, std::move(*text), *checked != 0, std::move(*recipe_id), std::move(*recipe_name), *created_at};
        });
}

void shopping_toggle(shell::App& app, orvenko::Core& core, std::int64_t id) {
    // An unknown id changes nothing, but the event is still sent.
    run_one(*core.db, "shopping_toggle", kToggleItem, id);
    announce(app, orvenko::events::kShoppingChanged);
}

void shopping_remove(shell::App& app, orvenko::Core& core, std::int64_t id) {
    run_one(*core.db, "shopping_remove", kRemoveItem, id);
    announce(app, orvenko::events::kShoppingChanged);
}

void shopping_clear_checked(shell::App& app, orvenko::Core& core) {
    run_one(*core.db, "shopping_clear_checked", kClearChecked);
    announce(app, orvenko::events::kShoppingChanged);
}

bool fav_toggle(shell::App& app, orvenko::Core& core, const Favorite& fav) {
    bool favorite_now = false;
    {
        auto connection = core.db->lock();
        auto was = is_favorite(*connection, fav.recipe_id);
        note_failure("fav_toggle", was);
        // A failed check counts as not a favourite, so an insert is attempted; if the row already
        // exists, the primary key rejects it and the failure is logged.
        note_failure("fav_toggle", was.value_or(false)
                                       ? connection->execute(kRemoveFavorite, fav.recipe_id)
                                       : connection->execute(kInsertFavorite, fav.recipe_id, fav.name, fav.thumb,
                                                             fav.category, fav.area, orvenko::now_ms()));
        // The answer is what the database holds now, so a write that failed is never reported as
        // saved; a database that cannot say counts as not holding it.
        auto now = is_favorite(*connection, fav.recipe_id);
        note_failure("fav_toggle", now);
        favorite_now = now.value_or(false);
    }
    // Sent after the block above has released the lock.
    announce(app, orvenko::events::kFavoritesChanged);
    return favorite_now;
}

std::vector<Favorite> fav_list(orvenko::Core& core) {
    // Newest favourites come first, by added_at.
    return read_rows<Favorite>(*core.db, "fav_list", kListFavorites,
                               [](const orvenko::sqlite::Statement& row) -> std::optional<Favorite> {
                                   auto recipe_id = row.column_text(0);
                                   auto name = row.column_text(1);
                                   auto thumb = nullable_text(row, 2);
                                   auto category = nullable_text(row, 3);
                                   auto area = nullable_text(row, 4);
                                   auto added_at = row.column_int64(5);
                                   if (!recipe_id || !name || !thumb || !category || !area || !added_at)
                                       return std::nullopt;
                                   return Favorite{std::move(*recipe_id), std::move(*name), std::move(*thumb),
                                                   std::move(*category),  std::move(*area), *added_at};
                               });
}

}  // namespace pavlune::store
