// The local database against real SQLite files in a fresh temporary folder per test.

#include "core/db.h"
#include "app/schema.h"
#include "base/sqlite_error.h"
#include "core/sqlite.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <thread>

namespace orvenko {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

constexpr std::string_view kDatabaseName = "orvenko.sqlite";

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "db_test.XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX of the pattern in place, so the string must stay
        // writable; it creates the folder with a unique name, and a null return means no folder
        // was made.
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        m_path = pattern;
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // The error_code overload keeps a failed cleanup from throwing out of the destructor; the
    // whole folder, database files included, is removed at the end of each test.
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

std::vector<std::string> kitchen_schema() {
    return {std::string(pavlune::kFavoritesSchema), std::string(pavlune::kShoppingItemsSchema)};
}

// Turns a failed open into an exception, so a test stops at the setup step instead of using an
// empty result; the default schema adds the kitchen tables to whatever Db creates itself.
std::shared_ptr<Db> open_db(const std::filesystem::path& path,
                            const std::vector<std::string>& schema = kitchen_schema()) {
    auto db = Db::open(path, schema);
    if (!db) {
        throw std::runtime_error("open failed: " + db.error().message);
    }
    return *db;
}

std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::set<std::string> folder_listing(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The first column of every row, read as text (NULL and non-text values read as "<none>").
std::vector<std::string> first_column(Db& db, std::string_view sql) {
    // The lock is held for the whole read, and the loop stops on the first step that reports no
    // row or an error, so a failing query gives a shorter list rather than an exception.
    const auto held = db.lock();
    auto statement = held->prepare_cached(sql);
    if (!statement) {
        throw std::runtime_error(statement.error().message);
    }
    std::vector<std::string> values;
    for (auto row = statement->step(); row && *row; row = statement->step()) {
        values.push_back(statement->column_text(0).value_or("<none>"));
    }
    return values;
}

// Throws when the statement cannot be compiled or gives no first row; a first column that cannot
// be read as an integer comes back as -1.
std::int64_t single_integer(Db& db, std::string_view sql) {
    const auto held = db.lock();
    auto statement = held->prepare_cached(sql);
    if (!statement || !statement->step().value_or(false)) {
        throw std::runtime_error("no row for " + std::string(sql));
    }
    return statement->column_int64(0).value_or(-1);
}

// Tables whose names begin with sqlite_ belong to SQLite itself and are left out; the names come
// back sorted, so lists of expected tables must be sorted too.
std::vector<std::string> user_tables(Db& db) {
    return first_column(db,
                        "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
}

// Takes the rows by value, so the caller's copy keeps its order.
SettingRows sorted(SettingRows rows) {
    std::ranges::sort(rows);
    return rows;
}

// Every test built on this fixture gets its own empty folder, created before the test body and
// removed after it, so no file survives from one test to the next.
class DbFileTest : public ::testing::Test {
protected:
    std::filesystem::path db_path() const { return m_folder.path() / kDatabaseName; }

    TempFolder m_folder;
};

// ---------------------------------------------------------------------------------------------------
// Opening

class DbOpen : public DbFileTest {};

TEST_F(DbOpen, FreshFolderGetsTheCoreAndKitchenTablesAndTheJournalSettings) {
    auto db = open_db(db_path());
    ASSERT_TRUE(std::filesystem::exists(db_path()));

    // Three of these five tables come from Db itself; the other two come from the kitchen schema
    // texts.
    EXPECT_EQ(user_tables(*db),
              (std::vector<std::string>{"favorites", "http_cache", "notif_log", "settings", "shopping_items"}));

    // SQLite keeps the CREATE text as written, only dropping "IF NOT EXISTS".
    const auto stored_as = [](std::string_view text) {
        // Assumes the schema text starts with exactly this prefix: "CREATE TABLE IF NOT EXISTS
        // favorites (...)" loses its first 27 characters and becomes "CREATE TABLE favorites
        // (...)".
        constexpr std::string_view kConditional = "CREATE TABLE IF NOT EXISTS ";
        return "CREATE TABLE "s + std::string(text.substr(kConditional.size()));
    };
    EXPECT_EQ(first_column(*db, "SELECT sql FROM sqlite_master WHERE name='favorites'"),
              std::vector<std::string>{stored_as(pavlune::kFavoritesSchema)});
    EXPECT_EQ(first_column(*db, "SELECT sql FROM sqlite_master WHERE name='shopping_items'"),
              std::vector<std::string>{stored_as(pavlune::kShoppingItemsSchema)});

    // All three settings of the batch, not only the first (which answers with a row).
    EXPECT_EQ(first_column(*db, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
    EXPECT_EQ(single_integer(*db, "PRAGMA synchronous"), 1);  // NORMAL
    EXPECT_EQ(single_integer(*db, "PRAGMA foreign_keys"), 1);
}

// The first scope closes the database, lock released first, before any reopen, so the later reads
// can only see what reached the file.
TEST_F(DbOpen, ReopeningKeepsEveryRow) {
    {
        auto db = open_db(db_path());
        ASSERT_TRUE(db->set_setting("notify.dinner_time", "18:30"));
        ASSERT_TRUE(db->claim_notification("dinner-idea", "2026-03-01"));
        db->cache_put("https://api.example/today", R"({"meals":[]})", 1772323200123);
        const auto held = db->lock();
        ASSERT_TRUE(held->execute("INSERT INTO favorites(recipe_id, name, added_at) VALUES(?1, ?2, ?3)", "52772",
                                  "Teriyaki Chicken", std::int64_t{1}));
        ASSERT_TRUE(
            held->execute("INSERT INTO shopping_items(text, created_at) VALUES(?1, ?2)", "Eggs", std::int64_t{2}));
    }
    // Opening twice shows that running the schema again on an existing file leaves the rows in
    // place on every later open, not just the first.
    for (int reopening = 0; reopening < 2; ++reopening) {
        auto db = open_db(db_path());
        EXPECT_EQ(db->get_setting("notify.dinner_time"), "18:30");
        // The claim fails because the same job and day were claimed before the file was closed.
        EXPECT_FALSE(db->claim_notification("dinner-idea", "2026-03-01"));
        const auto cached = db->cache_get("https://api.example/today");
        ASSERT_TRUE(cached);
        EXPECT_EQ(cached->body, R"({"meals":[]})");
        EXPECT_EQ(first_column(*db, "SELECT name FROM favorites"), std::vector<std::string>{"Teriyaki Chicken"});
        EXPECT_EQ(first_column(*db, "SELECT text FROM shopping_items"), std::vector<std::string>{"Eggs"});
    }
}

// Each case lists the tables expected to exist after the failure, which shows where the schema run
// stopped.
TEST_F(DbOpen, FirstFailingSchemaTextStopsTheOpen) {
    struct Case {
        std::string_view name;
        std::vector<std::string> schema;
        std::vector<std::string> tables_created;  // besides the core tables
    };
    // In the second case the bad statement sits inside one batch, and batch_a still exists
    // afterwards, so the earlier statements of a batch are not undone; in the third the text
    // compiles but fails when run.
    const std::vector<Case> cases{
        {"syntax error",
         {"CREATE TABLE first_ok (a)", "CREATE TABLE broken (", "CREATE TABLE never_run (a)"},
         {"first_ok"}},
        {"error inside one batch",
         {"CREATE TABLE batch_a (a); CREATE TABL batch_b (b); CREATE TABLE batch_c (c)",
          "CREATE TABLE after_batch (a)"},
         {"batch_a"}},
        {"error while running",
         {"CREATE TABLE twice (a)", "CREATE TABLE twice (a)", "CREATE TABLE after_twice (a)"},
         {"twice"}},
    };
    for (const auto& [name, schema, tables_created] : cases) {
        SCOPED_TRACE(name);
        // A separate folder per case keeps tables left by one case out of the next case's listing.
        const TempFolder folder;
        const auto path = folder.path() / kDatabaseName;

        const auto failed = Db::open(path, schema);
        ASSERT_FALSE(failed);
        EXPECT_FALSE(failed.error().message.empty());
        EXPECT_EQ(failed.error().domain, orvenko::Domain::Sqlite);
        EXPECT_NE(failed.error().code, SQLITE_OK);

        // An empty schema list still creates the core tables, which makes this a plain way to look
        // at what the failed open left behind.
        auto inspect = open_db(path, {});
        std::vector<std::string> expected{"http_cache", "notif_log", "settings"};
        expected.insert(expected.end(), tables_created.begin(), tables_created.end());
        std::ranges::sort(expected);
        EXPECT_EQ(user_tables(*inspect), expected);
    }
}

TEST_F(DbOpen, FileThatIsNotADatabaseFailsAndIsLeftByteForByte) {
    // The noise comes from a fixed-seed congruential generator and uses each state's top byte, so
    // the same 4096 bytes are produced on every run.
    std::string noise(4096, '\0');
    std::uint32_t state = 12345;
    for (char& byte : noise) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    const std::vector<std::pair<std::string_view, std::string>> cases{
        {"a text file", "Shopping: eggs, milk, bread.\nNot a database at all.\n"s + std::string(600, '.')},
        {"a page of noise", noise},
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        write_bytes(db_path(), content);
        // Taking the listing before the open shows afterwards that the failed open left no extra
        // files, such as WAL or journal files, beside the database.
        const auto before = folder_listing(m_folder.path());

        const auto opened = Db::open(db_path(), kitchen_schema());
        ASSERT_FALSE(opened);
        EXPECT_EQ(orvenko::sqlite_primary_code(opened.error()), SQLITE_NOTADB) << opened.error().message;
        // The file must keep its exact bytes, so a failed open must not have written to it.
        EXPECT_EQ(read_bytes(db_path()), content);
        EXPECT_EQ(folder_listing(m_folder.path()), before);
    }
}

TEST_F(DbOpen, PathThatCannotBeOpenedFailsAndCreatesNothing) {
    // The third path uses a string literal with the s suffix, which keeps the embedded NUL inside
    // the path instead of cutting the text at it.
    const std::vector<std::pair<std::string_view, std::filesystem::path>> cases{
        {"a folder", m_folder.path()},
        {"inside a missing folder", m_folder.path() / "missing" / kDatabaseName},
        {"a NUL inside the path", m_folder.path() / "orvenko\0.sqlite"s},
    };
    for (const auto& [name, path] : cases) {
        SCOPED_TRACE(name);
        const auto opened = Db::open(path, kitchen_schema());
        ASSERT_FALSE(opened);
        EXPECT_FALSE(opened.error().message.empty());
        // The folder must stay empty in all three cases, so even the missing subfolder must not
        // have been created.
        EXPECT_TRUE(folder_listing(m_folder.path()).empty());
    }
}

// ---------------------------------------------------------------------------------------------------
// Settings

class DbSettings : public DbFileTest {};

TEST_F(DbSettings, TextsReadBackExactlyAsStored) {
    auto db = open_db(db_path());
    // Keys and values full of quotes and SQL must come back unchanged, and the NUL value is 12
    // characters long, so a read that stopped at the NUL would return only "before".
    const SettingRows cases{
        {"notifications", ""},  // stored empty text is present, so notifications count as on
        {"notify.dinner_time", "18:30"}, {"it's'); DROP TABLE settings; --", "value'); DELETE FROM settings; --"},
        {"unicode", "Grüße, 七味 🍲"},    {"nul inside", "before\0after"s},
    };
    for (const auto& [key, value] : cases) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(db->set_setting(key, value));
        EXPECT_EQ(db->get_setting(key), value);
        EXPECT_EQ(db->get_setting_or(key, "default"), value);
    }
    // A string_view without any storage behind it is still the empty text, not NULL.
    ASSERT_TRUE(db->set_setting("browser_link", std::string_view{}));
    EXPECT_EQ(db->get_setting("browser_link"), "");

    auto expected = cases;
    expected.emplace_back("browser_link", "");
    // The test does not depend on the order all_settings returns, so both sides are sorted before
    // they are compared.
    EXPECT_EQ(sorted(db->all_settings()), sorted(expected));

    // Equal sizes, plus one matching member per key, show the object holds exactly one member per
    // row.
    const auto object = settings_to_json(db->all_settings());
    EXPECT_EQ(object.size(), expected.size());
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(object.at(key), value);
    }
}

// Writing a key again replaces its value instead of adding a second row.
TEST_F(DbSettings, SettingAKeyAgainKeepsOneRowWithTheLastValue) {
    auto db = open_db(db_path());
    ASSERT_TRUE(db->set_setting("notify.morning_time", "07:15"));
    ASSERT_TRUE(db->set_setting("notify.morning_time", "08:45"));
    EXPECT_EQ(db->get_setting("notify.morning_time"), "08:45");
    EXPECT_EQ(db->all_settings(), (SettingRows{{"notify.morning_time", "08:45"}}));
}

TEST_F(DbSettings, MissingKeysAndAnEmptyTable) {
    auto db = open_db(db_path());
    EXPECT_EQ(db->get_setting("onboarded"), std::nullopt);
    EXPECT_EQ(db->get_setting_or("notify.dinner_time", "17:00"), "17:00");
    EXPECT_TRUE(db->all_settings().empty());
    // An empty set of rows must dump as an empty JSON object, not as null or an array.
    EXPECT_EQ(settings_to_json(db->all_settings()).dump(), "{}");
}

TEST_F(DbSettings, ValuesThatAreNotTextReadAsAbsentAndAreSkipped) {
    auto db = open_db(db_path());
    ASSERT_TRUE(db->set_setting("onboarded", "1"));
    {
        // Written behind the program's back (an older build, a hand edit): a BLOB keeps its type in a
        // TEXT column, and a text need not be UTF-8.
        const auto held = db->lock();
        // Three rows are written straight through SQL: a BLOB value, a text cast from raw bytes,
        // and a row whose key is itself a BLOB.
        ASSERT_TRUE(
            held->execute_batch("INSERT INTO settings VALUES('blob', x'00ff');"
                                "INSERT INTO settings VALUES('latin1', CAST(x'4772fc' AS TEXT));"
                                "INSERT INTO settings VALUES(x'6b6579', 'blob key');"));
    }
    for (const std::string_view key : {"blob", "latin1"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(db->get_setting(key), std::nullopt);
        EXPECT_EQ(db->get_setting_or(key, "fallback"), "fallback");
    }
    // The only row listed is the one written through set_setting; the row with the BLOB key is
    // skipped as well.
    EXPECT_EQ(db->all_settings(), (SettingRows{{"onboarded", "1"}}));
}

// ---------------------------------------------------------------------------------------------------
// Daily job log and web cache

class DbNotificationLog : public DbFileTest {};

TEST_F(DbNotificationLog, EachJobIsClaimedOncePerDayAlsoAcrossRestarts) {
    struct Step {
        bool restart_first;
        std::string_view job;
        std::string_view day;
        bool claimed;
    };
    // Worked through: the first claim succeeds, the same pair fails again both before and after a
    // restart, a new day or a new job succeeds once, and after the last restart the second day is
    // still claimed.
    const std::vector<Step> steps{
        {false, "dinner-idea", "2026-03-01", true},  {false, "dinner-idea", "2026-03-01", false},
        {true, "dinner-idea", "2026-03-01", false},  {false, "dinner-idea", "2026-03-02", true},
        {false, "morning-idea", "2026-03-01", true}, {true, "morning-idea", "2026-03-01", false},
        {false, "dinner-idea", "2026-03-02", false},
    };
    auto db = open_db(db_path());
    for (std::size_t at = 0; at < steps.size(); ++at) {
        const auto& step = steps[at];
        SCOPED_TRACE(testing::Message() << "step " << at << ": " << step.job << " " << step.day);
        if (step.restart_first) {
            // This test's handle is dropped first, so the reopened database does not run beside
            // the earlier one.
            db.reset();
            db = open_db(db_path());
        }
        EXPECT_EQ(db->claim_notification(step.job, step.day), step.claimed);
    }
}

class DbHttpCache : public DbFileTest {};

TEST_F(DbHttpCache, PutStoresAndReplacesBodyAndTime) {
    auto db = open_db(db_path());
    const std::string url = "https://api.example/api/json/v1/1/random.php";
    EXPECT_EQ(db->cache_get(url), std::nullopt);

    // Times beyond 32 bits, as every time in milliseconds since 1970 is.
    db->cache_put(url, R"({"meals":[{"idMeal":"52772"}]})", 1772323200123);
    auto cached = db->cache_get(url);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->body, R"({"meals":[{"idMeal":"52772"}]})");
    EXPECT_EQ(cached->fetched_at, 1772323200123);

    db->cache_put(url, "{\"meals\":null}\n", 1772409600456);
    cached = db->cache_get(url);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->body, "{\"meals\":null}\n");
    EXPECT_EQ(cached->fetched_at, 1772409600456);

    // A second put for the same URL replaces the row, so the table still has one row.
    EXPECT_EQ(single_integer(*db, "SELECT count(*) FROM http_cache"), 1);
    // Lookup uses the exact URL text, so adding a query parameter makes a miss.
    EXPECT_EQ(db->cache_get(url + "&x=1"), std::nullopt);
}

// ---------------------------------------------------------------------------------------------------
// Statement cache and the lock the kitchen store uses

std::size_t live_statements(const sqlite::Connection& connection) {
    std::size_t count = 0;
    // sqlite3_next_stmt walks every statement on the connection that has not been finalised,
    // cached or not, so the count also finds statements the cache has let go of but not finalised.
    for (sqlite3_stmt* at = sqlite3_next_stmt(connection.native_handle(), nullptr); at != nullptr;
         at = sqlite3_next_stmt(connection.native_handle(), at)) {
        ++count;
    }
    return count;
}

// Each number gives a distinct SQL text and so a separate cache entry.
std::string numbered_query(int number) { return "SELECT " + std::to_string(number); }

class StatementCache : public DbFileTest {};

TEST_F(StatementCache, KeepsTheSixteenMostRecentlyUsedAndFinalisesTheRest) {
    auto db = open_db(db_path());
    (void)db->get_setting("notifications");
    const auto held = db->lock();
    // Db's own operations compile into the same cache.
    EXPECT_TRUE(held->is_cached("SELECT value FROM settings WHERE key=?1"));

    sqlite3_stmt* first_compiled = nullptr;
    // Sixteen new texts fill the cache and push out the settings query, the least recently used
    // entry.
    for (int number = 1; number <= 16; ++number) {
        auto statement = held->prepare_cached(numbered_query(number));
        ASSERT_TRUE(statement);
        if (number == 1) {
            first_compiled = statement->native_handle();
        }
    }
    EXPECT_EQ(held->cached_statement_count(), 16u);
    EXPECT_FALSE(held->is_cached("SELECT value FROM settings WHERE key=?1"));

    // Using the oldest again makes it the most recent, without compiling it again.
    EXPECT_EQ(held->prepare_cached(numbered_query(1))->native_handle(), first_compiled);
    // Since query 1 was just used, the seventeenth text evicts query 2, now the least recently
    // used.
    ASSERT_TRUE(held->prepare_cached(numbered_query(17)));

    EXPECT_EQ(held->cached_statement_count(), 16u);
    EXPECT_TRUE(held->is_cached(numbered_query(1)));
    EXPECT_FALSE(held->is_cached(numbered_query(2)));
    EXPECT_TRUE(held->is_cached(numbered_query(17)));
    // All sixteen live statements are the cached ones, so the evicted statements were finalised
    // and none were left behind.
    EXPECT_EQ(live_statements(*held), 16u);
}

TEST_F(StatementCache, StatementsInUseAreNeverPulledAway) {
    auto db = open_db(db_path());
    ASSERT_TRUE(db->set_setting("a", "1"));
    ASSERT_TRUE(db->set_setting("b", "2"));
    const auto held = db->lock();
    constexpr std::string_view kKeys = "SELECT key FROM settings ORDER BY key";

    {
        auto outer = held->prepare_cached(kKeys);
        ASSERT_TRUE(outer);
        ASSERT_TRUE(outer->step().value_or(false));
        EXPECT_EQ(outer->column_text(0), "a");

        // The same text again while the first use is mid-way, then enough texts to evict it.
        {
            auto inner = held->prepare_cached(kKeys);
            ASSERT_TRUE(inner);
            // A second request for a text whose statement is mid-step gets its own compiled
            // statement instead of resetting the one in use.
            EXPECT_NE(inner->native_handle(), outer->native_handle());
            ASSERT_TRUE(inner->step().value_or(false));
            EXPECT_EQ(inner->column_text(0), "a");
        }
        // Twenty new texts are more than the sixteen slots, so the kKeys entry is evicted while
        // outer still holds it.
        for (int number = 1; number <= 20; ++number) {
            ASSERT_TRUE(held->prepare_cached(numbered_query(number)));
        }
        EXPECT_FALSE(held->is_cached(kKeys));

        // Outer keeps its place after eviction and reads the second row, then step returns false
        // at the end of the rows.
        ASSERT_TRUE(outer->step().value_or(false));
        EXPECT_EQ(outer->column_text(0), "b");
        EXPECT_EQ(outer->step(), false);
    }
    // The evicted statement is finalised once its last user lets go.
    EXPECT_EQ(live_statements(*held), 16u);
}

class DbLock : public DbFileTest {};

TEST_F(DbLock, StoreStatementsRunWhileEveryOtherOperationWaits) {
    auto db = open_db(db_path());
    // Atomic because the writer thread sets it while the test thread reads it.
    std::atomic<bool> written = false;
    std::thread writer;
    {
        const auto held = db->lock();
        // An empty optional binds NULL and a filled one binds its text; execute returns the number
        // of changed rows.
        const auto inserted = held->execute(
            "INSERT INTO shopping_items(text, checked, recipe_id, recipe_name, created_at) VALUES(?1,0,?2,?3,?4)",
            "Eggs", std::optional<std::string>{}, std::optional<std::string>{"Shakshuka"}, std::int64_t{1772323200123});
        ASSERT_EQ(inserted, 1);
        EXPECT_EQ(held->last_insert_rowid(), 1);

        writer = std::thread([&] {
            (void)db->set_setting("onboarded", "1");
            written = true;
        });
        // The writer should be blocked on the lock the whole time; the pause only gives a writer
        // that does not wait time to finish early.
        std::this_thread::sleep_for(200ms);
        EXPECT_FALSE(written);
    }
    // The join follows the end of the lock's scope, so the writer can finish only once the lock is
    // released.
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(first_column(*db, "SELECT recipe_id FROM shopping_items"), std::vector<std::string>{"<none>"});
    EXPECT_EQ(first_column(*db, "SELECT recipe_name FROM shopping_items"), std::vector<std::string>{"Shakshuka"});
}

// ---------------------------------------------------------------------------------------------------
// A database that fails under the program

class DbFailure : public DbFileTest {
protected:
    // Rows that a failing database must neither lose nor gain.
    void store_known_rows() {
        // The database closes when this function returns, so the rows are in the file before the
        // failure is set up.
        auto db = open_db(db_path());
        ASSERT_TRUE(db->set_setting("notifications", "0"));
        ASSERT_TRUE(db->claim_notification("dinner-idea", "2026-03-01"));
        db->cache_put("https://api.example/today", "{}", 1772323200123);
    }

    void expect_known_rows_only() {
        // Opens its own connection, so it checks the file itself rather than any state a failing
        // handle holds.
        auto db = open_db(db_path());
        EXPECT_EQ(db->all_settings(), (SettingRows{{"notifications", "0"}}));
        EXPECT_EQ(first_column(*db, "SELECT id || ' ' || day FROM notif_log"),
                  std::vector<std::string>{"dinner-idea 2026-03-01"});
        EXPECT_EQ(first_column(*db, "SELECT url FROM http_cache"),
                  std::vector<std::string>{"https://api.example/today"});
        EXPECT_EQ(single_integer(*db, "SELECT count(*) FROM shopping_items"), 0);
    }

    // Every write the program makes, each followed by a read, which would hang if a failed write
    // left the mutex locked.
    static void expect_writes_fail(Db& db, int failure_code) {
        const auto set = db.set_setting("notifications", "1");
        ASSERT_FALSE(set);
        EXPECT_EQ(orvenko::sqlite_primary_code(set.error()), failure_code) << set.error().message;
        EXPECT_FALSE(set.error().message.empty());
        // The failed write leaves the old value in place, and this read also shows the failed
        // write released the lock.
        EXPECT_EQ(db.get_setting("notifications"), "0");

        // A failed claim also returns false, the same answer as a job already claimed that day.
        EXPECT_FALSE(db.claim_notification("morning-idea", "2026-03-01"));
        EXPECT_EQ(db.all_settings().size(), 1u);

        // cache_put reports nothing, so the check is that the earlier body is still stored.
        db.cache_put("https://api.example/today", "{\"new\":1}", 1);
        const auto cached = db.cache_get("https://api.example/today");
        ASSERT_TRUE(cached);
        EXPECT_EQ(cached->body, "{}");

        // Taking the lock here again shows none of the calls above left it held.
        const auto held = db.lock();
        EXPECT_FALSE(
            held->execute("INSERT INTO shopping_items(text, created_at) VALUES(?1, ?2)", "Milk", std::int64_t{1}));
    }
};

TEST_F(DbFailure, ReadOnlyFileAnswersReadsAndRefusesWrites) {
    store_known_rows();
    // Permission bits cannot make a file read-only for root, who runs these tests. When the operating
    // system refuses to open a file for writing, SQLite opens it read-only instead and refuses writes;
    // a "mode=ro" URI asks SQLite for exactly that state, and goes through the program's own open path
    // (its flags allow URI names) without any test-only switch in Db.
    const std::string read_only_uri = "file:" + db_path().string() + "?mode=ro";
    {
        // The URI string converts to a path and goes through the same open as any file name.
        auto db = open_db(read_only_uri);
        EXPECT_EQ(db->get_setting("notifications"), "0");
        expect_writes_fail(*db, SQLITE_READONLY);
    }
    expect_known_rows_only();
}

TEST_F(DbFailure, FileLockedByAnotherConnection) {
    store_known_rows();
    auto db = open_db(db_path());
    // A second connection without the create flag, which takes the file's write lock on its own.
    auto other = sqlite::Connection::open(db_path(), {.open_flags = SQLITE_OPEN_READWRITE});
    ASSERT_TRUE(other);

    // A lock released within the busy time-out only delays the write.
    ASSERT_TRUE(other->execute_batch("BEGIN EXCLUSIVE"));
    // The lock is released after 500 ms, and the write that waits for it is expected to succeed,
    // which needs a busy time-out longer than that.
    std::thread releaser([&] {
        std::this_thread::sleep_for(500ms);
        (void)other->execute_batch("COMMIT");
    });
    EXPECT_TRUE(db->set_setting("onboarded", "1"));
    releaser.join();
    {
        const auto held = db->lock();
        // Removes the extra row again so that only the known rows are left for the final check.
        ASSERT_TRUE(held->execute_batch("DELETE FROM settings WHERE key='onboarded'"));
    }

    // Held past the time-out, every write gives up; reads still see the last committed rows.
    ASSERT_TRUE(other->execute_batch("BEGIN EXCLUSIVE"));
    // With the lock held until the rollback below, each write fails with SQLITE_BUSY once the busy
    // time-out runs out.
    expect_writes_fail(*db, SQLITE_BUSY);
    ASSERT_TRUE(other->execute_batch("ROLLBACK"));
    // The other connection has rolled back and this handle is dropped before the check, which
    // opens the file once more.
    db.reset();
    expect_known_rows_only();
}

}  // namespace
}  // namespace orvenko
