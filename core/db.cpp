#include "core/db.h"

#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include <array>

namespace orvenko {

namespace {

// Read-write, create when missing, URI file names, and no SQLite connection mutex: Db's own mutex
// serialises the connection, and a second lock inside SQLite would only add cost.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
static_assert(kOpenFlags == 0x8046);

const sqlite::ConnectionSettings kConnectionSettings{
    .open_flags = kOpenFlags,
    // Another process (a second copy starting, a backup tool) may hold the file for a moment.
    .busy_timeout = std::chrono::milliseconds(5000),
    // More than the program's distinct statement texts, so in practice each is compiled once.
    .statement_cache_capacity = 16,
};

constexpr std::string_view kJournalSettings =
    "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;";

// Run on every open, in this order; an existing table is left as it is.
constexpr std::array<std::string_view, 3> kCoreTables{
    "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS notif_log (id TEXT NOT NULL, day TEXT NOT NULL, PRIMARY KEY (id, day))",
    "CREATE TABLE IF NOT EXISTS http_cache (url TEXT PRIMARY KEY, body TEXT NOT NULL, fetched_at INTEGER NOT NULL)",
};

constexpr std::string_view kSelectSetting = "SELECT value FROM settings WHERE key=?1";
constexpr std::string_view kUpsertSetting =
    "INSERT INTO settings(key,value) VALUES(?1,?2) ON CONFLICT(key) DO UPDATE SET value=excluded.value";
constexpr std::string_view kSelectAllSettings = "SELECT key, value FROM settings";
constexpr std::string_view kClaimNotification = "INSERT OR IGNORE INTO notif_log(id, day) VALUES(?1, ?2)";
constexpr std::string_view kSelectCached = "SELECT body, fetched_at FROM http_cache WHERE url=?1";
constexpr std::string_view kUpsertCached =
    "INSERT INTO http_cache(url, body, fetched_at) VALUES(?1,?2,?3) ON CONFLICT(url) DO UPDATE SET "
    "body=excluded.body, fetched_at=excluded.fetched_at";

}  // namespace

Result<std::shared_ptr<Db>> Db::open(const std::filesystem::path& path, std::span<const std::string> schema) {
    auto connection = sqlite::Connection::open(path, kConnectionSettings);
    if (!connection) {
        return std::unexpected(connection.error());
    }
    // Returning early drops `connection`, which closes it: a failed open leaves nothing behind.
    if (auto applied = connection->execute_batch(kJournalSettings); !applied) {
        return std::unexpected(applied.error());
    }
    for (const std::string_view table : kCoreTables) {
        if (auto created = connection->execute_batch(table); !created) {
            return std::unexpected(created.error());
        }
    }
    for (const std::string& text : schema) {
        if (auto created = connection->execute_batch(text); !created) {
            return std::unexpected(created.error());
        }
    }
    return std::shared_ptr<Db>(new Db(std::move(*connection)));
}

Db::Lock Db::lock() { return Lock(m_mutex, m_connection); }

// In each operation the Statement is declared after the Lock, so it is reset before the mutex is
// released, on every path out.

std::optional<std::string> Db::get_setting(std::string_view key) {
    const Lock held = lock();
    auto statement = held->prepare_bound(kSelectSetting, key);
    if (!statement) {
        return std::nullopt;
    }
    const auto row = statement->step();
    if (!row || !*row) {
        return std::nullopt;
    }
    return statement->column_text(0);
}

std::string Db::get_setting_or(std::string_view key, std::string_view fallback) {
    return get_setting(key).value_or(std::string(fallback));
}

SettingRows Db::all_settings() {
    SettingRows rows;
    const Lock held = lock();
    auto statement = held->prepare_cached(kSelectAllSettings);
    if (!statement) {
        return rows;
    }
    for (auto row = statement->step(); row && *row; row = statement->step()) {
        auto key = statement->column_text(0);
        auto value = statement->column_text(1);
        if (key && value) {
            rows.emplace_back(std::move(*key), std::move(*value));
        }
    }
    return rows;
}

Result<void> Db::set_setting(std::string_view key, std::string_view value) {
    const Lock held = lock();
    if (auto written = held->execute(kUpsertSetting, key, value); !written) {
        return std::unexpected(written.error());
    }
    return {};
}

bool Db::claim_notification(std::string_view job, std::string_view day) {
    const Lock held = lock();
    const auto inserted = held->execute(kClaimNotification, job, day);
    return inserted && *inserted != 0;
}

std::optional<CachedResponse> Db::cache_get(std::string_view url) {
    const Lock held = lock();
    auto statement = held->prepare_bound(kSelectCached, url);
    if (!statement) {
        return std::nullopt;
    }
    const auto row = statement->step();
    if (!row || !*row) {
        return std::nullopt;
    }
    auto body = statement->column_text(0);
    const auto fetched_at = statement->column_int64(1);
    if (!body || !fetched_at) {
        return std::nullopt;
    }
    return CachedResponse{std::move(*body), *fetched_at};
}

void Db::cache_put(std::string_view url, std::string_view body, std::int64_t fetched_at) {
    const Lock held = lock();
    (void)held->execute(kUpsertCached, url, body, fetched_at);
}

nlohmann::ordered_json settings_to_json(const SettingRows& rows) {
    auto object = nlohmann::ordered_json::object();
    for (const auto& [key, value] : rows) {
        object[key] = value;
    }
    return object;
}

}  // namespace orvenko
