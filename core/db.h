#pragma once
// The program's local database: one SQLite connection behind one mutex, shared by the UI thread and
// the runtime's worker threads. The connection is opened without SQLite's own mutex, so this mutex is
// the only thing that serialises it; every operation holds it for that one operation and nothing
// else, and never while waiting for anything but SQLite.

#include "base/error.h"
#include "core/sqlite.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvenko {

struct CachedResponse {
    std::string body;
    std::int64_t fetched_at = 0;  // milliseconds since 1970-01-01 UTC
};

// (key, value) in the order SQLite returned the rows.
using SettingRows = std::vector<std::pair<std::string, std::string>>;

class Db {
public:
    // Exclusive use of the connection, for code that runs its own statements (the kitchen store). It
    // reaches the same statement cache as Db's operations. Keep it for one command's statements only,
    // drop every Statement taken from it before the Lock itself, and never emit an event or wait on
    // anything while holding it.
    class [[nodiscard]] Lock {
    public:
        sqlite::Connection& operator*() const { return *m_connection; }
        sqlite::Connection* operator->() const { return m_connection; }

    private:
        friend class Db;
        Lock(std::mutex& mutex, sqlite::Connection& connection) : m_guard(mutex), m_connection(&connection) {}

        std::unique_lock<std::mutex> m_guard;
        sqlite::Connection* m_connection;
    };

    // Opens (creating when missing) the database file, applies the journal settings and creates the
    // core tables, then runs each schema text in list order. The first failure closes the connection
    // and is returned; no later text is tried.
    static Result<std::shared_ptr<Db>> open(const std::filesystem::path& path, std::span<const std::string> schema);

    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    Lock lock();

    // Reads never fail: any database failure reads as "absent" (or the default, or an empty list),
    // and callers fall back to their defaults.
    std::optional<std::string> get_setting(std::string_view key);
    std::string get_setting_or(std::string_view key, std::string_view fallback);
    // Skips rows that cannot be read as two texts; a failure part-way ends the list early.
    SettingRows all_settings();

    Result<void> set_setting(std::string_view key, std::string_view value);

    // True exactly when this call recorded (job, day); false when it was already recorded or the
    // database failed, so a job never runs twice for one day.
    bool claim_notification(std::string_view job, std::string_view day);

    std::optional<CachedResponse> cache_get(std::string_view url);
    // A failure is dropped: the cache is an optimisation and the caller has the body anyway.
    void cache_put(std::string_view url, std::string_view body, std::int64_t fetched_at);

private:
    explicit Db(sqlite::Connection connection) : m_connection(std::move(connection)) {}

    std::mutex m_mutex;
    sqlite::Connection m_connection;
};

// The reply of the settings page command: one member per row, each value a JSON string; no rows give
// an empty object, never null.
nlohmann::ordered_json settings_to_json(const SettingRows& rows);

}  // namespace orvenko
