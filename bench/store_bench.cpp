// The favourites and shopping-list commands through the dispatcher, each next to the same
// statements run on bare SQLite in the same process, on files with the same journal settings. The
// bare runs are the floor: what the commands cost beyond them is the dispatcher, the argument
// reader, the hop onto the runtime's in-order strand and back, the Db lock and statement cache,
// the records and their JSON reply.

#include "app/dispatch.h"
#include "app/schema.h"
#include "app/store.h"
#include "core/core.h"
#include "core/db.h"
#include "shell/shell.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <sqlite3.h>
#include "bench/quiet_app.h"
#include "tests/support/temp_folder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

using shell::Json;

// The lookup before each insert scans the whole list, so an add's cost depends on the list's size:
// each iteration adds this many new items to an empty list, which is emptied again off the clock.
constexpr int kAddsPerIteration = 50;
constexpr int kListedItems = 1000;
constexpr int kRepetitions = 5;

// The database file of one benchmark, in a folder removed at the end.
struct TempDatabase {
    test_support::TempFolder folder;
    std::filesystem::path path() const { return folder.path() / "orvenko.sqlite"; }
};

std::vector<std::string> kitchen_schema() {
    return {std::string(pavlune::kFavoritesSchema), std::string(pavlune::kShoppingItemsSchema)};
}

using bench_support::QuietApp;

// Keeps the reply text, as the shell does until it hands it to the page.
class KeptReply final : public shell::Responder::Sink {
public:
    void settle(bool ok, std::string json) override {
        m_ok = ok;
        m_json = std::move(json);
    }
    bool ok() const { return m_ok; }
    const std::string& json() const { return m_json; }

private:
    bool m_ok = false;
    std::string m_json;
};

constexpr std::string_view kEmptyList = "DELETE FROM shopping_items";

class DispatchedKitchen {
public:
    explicit DispatchedKitchen(const std::filesystem::path& database) : m_app(std::make_shared<QuietApp>(1, 1)) {
        auto db = orvenko::Db::open(database, kitchen_schema());
        if (!db) throw std::runtime_error("cannot open the database: " + db.error().message);
        auto core = std::make_shared<orvenko::Core>();
        core->db = *db;
        m_app->state().manage(core);
    }
    ~DispatchedKitchen() { m_app->drain_in_order(); }
    DispatchedKitchen(const DispatchedKitchen&) = delete;
    DispatchedKitchen& operator=(const DispatchedKitchen&) = delete;

    const KeptReply& call(std::string name, Json payload) {
        shell::CommandCall call{.name = std::move(name),
                                .payload = std::move(payload),
                                .app = m_app,
                                .window_label = "main",
                                .responder = shell::Responder(m_reply)};
        pavlune::invoke_dispatch(call);
        // The command settles on the runtime's in-order strand; the call counts until it has.
        m_app->drain_in_order();
        return *m_reply;
    }

    orvenko::Core& core() { return *m_app->state().get<orvenko::Core>(); }

    void empty_list() { (void)core().db->lock()->execute(kEmptyList); }

private:
    std::shared_ptr<QuietApp> m_app;
    std::shared_ptr<KeptReply> m_reply = std::make_shared<KeptReply>();
};

// The same file settings as the program's Db and the store's statement texts, each prepared once.
class BareKitchen {
public:
    explicit BareKitchen(const std::filesystem::path& database) {
        constexpr int kFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(database.c_str(), &m_db, kFlags, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open the bare database");
        sqlite3_busy_timeout(m_db, 5000);
        exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
        for (const auto& text : kitchen_schema()) exec(text);
        m_find = prepare("SELECT id FROM shopping_items WHERE lower(text)=lower(?1) AND checked=0");
        m_insert = prepare(
            "INSERT INTO shopping_items(text, checked, recipe_id, recipe_name, created_at) VALUES(?1,0,?2,?3,?4)");
        m_list = prepare(
            "SELECT id, text, checked, recipe_id, recipe_name, created_at FROM shopping_items ORDER BY checked ASC, "
            "created_at DESC");
        m_is_favorite = prepare("SELECT 1 FROM favorites WHERE recipe_id=?1");
        m_remove_favorite = prepare("DELETE FROM favorites WHERE recipe_id=?1");
        m_insert_favorite = prepare(
            "INSERT INTO favorites(recipe_id, name, thumb, category, area, added_at) VALUES(?1,?2,?3,?4,?5,?6)");
    }
    ~BareKitchen() {
        for (auto* statement : {m_find, m_insert, m_list, m_is_favorite, m_remove_favorite, m_insert_favorite})
            sqlite3_finalize(statement);
        sqlite3_close(m_db);
    }
    BareKitchen(const BareKitchen&) = delete;
    BareKitchen& operator=(const BareKitchen&) = delete;

    std::int64_t shopping_add(std::string_view text, std::string_view recipe_id, std::string_view recipe_name) {
        bind_text(m_find, 1, text);
        const bool found = sqlite3_step(m_find) == SQLITE_ROW;
        const std::int64_t found_id = found ? sqlite3_column_int64(m_find, 0) : 0;
        sqlite3_reset(m_find);
        if (found) return found_id;
        bind_text(m_insert, 1, text);
        bind_text(m_insert, 2, recipe_id);
        bind_text(m_insert, 3, recipe_name);
        sqlite3_bind_int64(m_insert, 4, orvenko::now_ms());
        const bool stored = sqlite3_step(m_insert) == SQLITE_DONE;
        sqlite3_reset(m_insert);
        return stored ? sqlite3_last_insert_rowid(m_db) : 0;
    }

    // Reads every column of every row; the sum keeps the reads from being dropped.
    std::int64_t shopping_list() {
        std::int64_t sum = 0;
        while (sqlite3_step(m_list) == SQLITE_ROW) {
            sum += sqlite3_column_int64(m_list, 0) + sqlite3_column_int64(m_list, 2) + sqlite3_column_int64(m_list, 5);
            for (int text_column : {1, 3, 4}) {
                if (sqlite3_column_type(m_list, text_column) == SQLITE_NULL) continue;
                benchmark::DoNotOptimize(sqlite3_column_text(m_list, text_column));
                sum += sqlite3_column_bytes(m_list, text_column);
            }
        }
        sqlite3_reset(m_list);
        return sum;
    }

    bool fav_toggle(std::string_view recipe_id, std::string_view name, std::string_view thumb,
                    std::string_view category, std::string_view area) {
        bind_text(m_is_favorite, 1, recipe_id);
        const bool was_favorite = sqlite3_step(m_is_favorite) == SQLITE_ROW;
        sqlite3_reset(m_is_favorite);
        if (was_favorite) {
            bind_text(m_remove_favorite, 1, recipe_id);
            sqlite3_step(m_remove_favorite);
            sqlite3_reset(m_remove_favorite);
        } else {
            bind_text(m_insert_favorite, 1, recipe_id);
            bind_text(m_insert_favorite, 2, name);
            bind_text(m_insert_favorite, 3, thumb);
            bind_text(m_insert_favorite, 4, category);
            bind_text(m_insert_favorite, 5, area);
            sqlite3_bind_int64(m_insert_favorite, 6, orvenko::now_ms());
            sqlite3_step(m_insert_favorite);
            sqlite3_reset(m_insert_favorite);
        }
        return !was_favorite;
    }

    void empty_list() { exec(std::string(kEmptyList)); }

private:
    void exec(const std::string& sql) {
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("bare statement failed: ") + sqlite3_errmsg(m_db));
    }
    sqlite3_stmt* prepare(std::string_view sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("cannot prepare: ") + sqlite3_errmsg(m_db));
        return statement;
    }
    static void bind_text(sqlite3_stmt* statement, int index, std::string_view text) {
        sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_find = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    sqlite3_stmt* m_list = nullptr;
    sqlite3_stmt* m_is_favorite = nullptr;
    sqlite3_stmt* m_remove_favorite = nullptr;
    sqlite3_stmt* m_insert_favorite = nullptr;
};

std::string item_text(std::int64_t index) { return fmt::format("Item {} for the week", index); }

// A list as the pages build it: about half of the items come from a recipe, a quarter are done.
void seed_list(const std::filesystem::path& database) {
    BareKitchen kitchen(database);
    for (int i = 0; i < kListedItems; ++i)
        kitchen.shopping_add(item_text(i), i % 2 == 0 ? "52772" : "", i % 2 == 0 ? "Teriyaki Chicken" : "");
    sqlite3* db = nullptr;
    sqlite3_open(database.c_str(), &db);
    sqlite3_exec(db, "UPDATE shopping_items SET checked=1 WHERE id % 4 = 0", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "UPDATE shopping_items SET recipe_id=NULL, recipe_name=NULL WHERE recipe_id=''", nullptr, nullptr,
                 nullptr);
    sqlite3_close(db);
}

constexpr std::string_view kRecipeId = "52772";
constexpr std::string_view kRecipeName = "Teriyaki Chicken";
constexpr std::string_view kThumb = "https://img.example/images/media/meals/wvpsxx1468256321.jpg";

void shopping_add_dispatched(benchmark::State& state) {
    TempDatabase database;
    DispatchedKitchen kitchen(database.path());
    std::vector<Json> payloads;
    for (int i = 0; i < kAddsPerIteration; ++i)
        payloads.push_back({{"text", item_text(i)}, {"recipeId", kRecipeId}, {"recipeName", kRecipeName}});
    for (auto _ : state) {
        for (const auto& payload : payloads) benchmark::DoNotOptimize(kitchen.call("shopping_add", payload).json());
        state.PauseTiming();
        kitchen.empty_list();
        state.ResumeTiming();
    }
}

void shopping_add_bare(benchmark::State& state) {
    TempDatabase database;
    BareKitchen kitchen(database.path());
    std::vector<std::string> texts;
    for (int i = 0; i < kAddsPerIteration; ++i) texts.push_back(item_text(i));
    for (auto _ : state) {
        for (const auto& text : texts) benchmark::DoNotOptimize(kitchen.shopping_add(text, kRecipeId, kRecipeName));
        state.PauseTiming();
        kitchen.empty_list();
        state.ResumeTiming();
    }
}

void shopping_list_dispatched(benchmark::State& state) {
    TempDatabase database;
    seed_list(database.path());
    DispatchedKitchen kitchen(database.path());
    for (auto _ : state) benchmark::DoNotOptimize(kitchen.call("shopping_list", Json::object()).json());
    const auto& last = kitchen.call("shopping_list", Json::object());
    if (!last.ok() || Json::parse(last.json()).size() != kListedItems) state.SkipWithError("the list is not complete");
}

// The store's own read without the dispatcher and the JSON reply, to tell the two costs apart.
void shopping_list_records(benchmark::State& state) {
    TempDatabase database;
    seed_list(database.path());
    DispatchedKitchen kitchen(database.path());
    for (auto _ : state) benchmark::DoNotOptimize(pavlune::store::shopping_list(kitchen.core()));
}

void shopping_list_bare(benchmark::State& state) {
    TempDatabase database;
    seed_list(database.path());
    BareKitchen kitchen(database.path());
    for (auto _ : state) benchmark::DoNotOptimize(kitchen.shopping_list());
}

void fav_toggle_dispatched(benchmark::State& state) {
    TempDatabase database;
    DispatchedKitchen kitchen(database.path());
    const Json payload{{"fav",
                        {{"recipeId", kRecipeId},
                         {"name", kRecipeName},
                         {"thumb", kThumb},
                         {"category", "Chicken"},
                         {"area", "Japanese"},
                         {"addedAt", 1772323200123}}}};
    for (auto _ : state) benchmark::DoNotOptimize(kitchen.call("fav_toggle", payload).json());
}

void fav_toggle_bare(benchmark::State& state) {
    TempDatabase database;
    BareKitchen kitchen(database.path());
    for (auto _ : state)
        benchmark::DoNotOptimize(kitchen.fav_toggle(kRecipeId, kRecipeName, kThumb, "Chicken", "Japanese"));
}

struct Side {
    const char* name;
    void (*body)(benchmark::State&);
};

struct Pairing {
    const char* command;
    int calls_per_iteration;
    std::vector<Side> sides;  // the floor last
};

const std::vector<Pairing>& pairings() {
    static const std::vector<Pairing> all{
        {"shopping_add", kAddsPerIteration, {{"dispatched", shopping_add_dispatched}, {"bare", shopping_add_bare}}},
        {"shopping_list",
         1,
         {{"dispatched", shopping_list_dispatched}, {"records", shopping_list_records}, {"bare", shopping_list_bare}}},
        {"fav_toggle", 1, {{"dispatched", fav_toggle_dispatched}, {"bare", fav_toggle_bare}}},
    };
    return all;
}

// Prints the usual table, then each side's median per call as a multiple of its pair's floor.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, so that a saved log reads as plain text.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_medians[run.run_name.function_name] = run.GetAdjustedRealTime();
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        fmt::print("\nmedian real time per call\n{:<36} {:>12} {:>8}\n", "", "µs", "ratio");
        for (const auto& pairing : pairings()) {
            auto floor = m_medians.find(name_of(pairing, pairing.sides.back()));
            if (floor == m_medians.end()) continue;
            for (const auto& side : pairing.sides) {
                auto median = m_medians.find(name_of(pairing, side));
                if (median == m_medians.end()) continue;
                fmt::print("{:<36} {:>12.2f} {:>7.2f}×\n", median->first, median->second / pairing.calls_per_iteration,
                           median->second / floor->second);
            }
        }
    }

    static std::string name_of(const Pairing& pairing, const Side& side) {
        return fmt::format("{}/{}", pairing.command, side.name);
    }

private:
    std::map<std::string, double> m_medians;
};

}  // namespace

int main(int argc, char** argv) {
    for (const auto& pairing : pairings())
        for (const auto& side : pairing.sides)
            benchmark::RegisterBenchmark(RatioReporter::name_of(pairing, side).c_str(), side.body)
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime();
    // Repetitions of the sides alternate in random order, so that a slow spell of the machine does
    // not fall on one side only; medians are what the ratios compare. Flags given on the command line
    // come later and so win.
    std::vector<std::string> defaults{"--benchmark_enable_random_interleaving=true",
                                      "--benchmark_repetitions=" + std::to_string(kRepetitions),
                                      "--benchmark_report_aggregates_only=true"};
    std::vector<char*> arguments(argv, argv + argc);
    for (auto& flag : defaults) arguments.insert(arguments.begin() + 1, flag.data());
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
