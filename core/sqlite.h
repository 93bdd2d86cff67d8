#pragma once
// A thin RAII layer over the SQLite C API: one owner per connection and per prepared statement, and
// every failure turned into an orvenko::Error (SQLite's message and extended result code) here, so
// no code above this file looks at a raw result code.
//
// Nothing in here locks. A Connection is meant to be opened without SQLite's own mutex and guarded by
// its owner (see Db), so every call on a Connection or on one of its Statements must come from the
// thread that currently holds that owner's lock.

#include "base/error.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace orvenko::sqlite {

class PreparedStatement;

// A prepared statement borrowed from a Connection's cache for one use. Parameters are always bound,
// never spliced into the text. Destroying it resets the statement and clears its bindings, so the
// next user of the same cached text starts clean whichever way this use ended.
class Statement {
public:
    Statement(Statement&& other) noexcept = default;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Parameter indexes start at 1, as in the SQL text (?1, ?2, ...). Texts are copied into SQLite
    // as UTF-8, so the argument need not outlive the call.
    Result<void> bind(int index, std::string_view text);
    Result<void> bind(int index, std::int64_t value);
    Result<void> bind(int index, std::nullopt_t);
    template <class Text>
    Result<void> bind(int index, const std::optional<Text>& text) {
        return text ? bind(index, std::string_view(*text)) : bind(index, std::nullopt);
    }

    // Binds the values to ?1, ?2, ... in argument order; stops at the first failure.
    template <class... Values>
    Result<void> bind_all(const Values&... values) {
        Result<void> outcome;
        int index = 0;
        (void)((outcome = bind(++index, values)).has_value() && ...);
        return outcome;
    }

    // True when a row is ready to be read, false once the statement has run to its end.
    Result<bool> step();

    // Runs the statement to its end, ignoring any rows; for a write, the number of rows it changed.
    Result<std::int64_t> run();

    // A column of the current row, present only when it holds that type: a text that is valid UTF-8
    // (a page receives every text as JSON, which has no room for anything else), or an integer.
    // No conversion between types is attempted.
    std::optional<std::string> column_text(int column) const;
    std::optional<std::int64_t> column_int64(int column) const;
    bool column_is_null(int column) const;

    sqlite3_stmt* native_handle() const;

private:
    friend class Connection;
    explicit Statement(std::shared_ptr<PreparedStatement> prepared);
    void release() noexcept;

    std::shared_ptr<PreparedStatement> m_prepared;
};

struct ConnectionSettings {
    int open_flags = 0;
    std::chrono::milliseconds busy_timeout{0};
    std::size_t statement_cache_capacity = 0;
};

// One open SQLite connection with its cache of prepared statements. Extended result codes are always
// on, so an Error's code tells SQLITE_BUSY_SNAPSHOT from SQLITE_BUSY and the like.
class Connection {
public:
    // Fails with SQLite's message when the path cannot be handed to SQLite or the file cannot be
    // opened or created; nothing is left open then.
    static Result<Connection> open(const std::filesystem::path& path, const ConnectionSettings& settings);

    Connection(Connection&& other) noexcept = default;
    Connection& operator=(Connection&& other) noexcept = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Runs a text of one or more statements one after the other and stops at the first failure.
    // Rows that a statement returns (PRAGMA journal_mode answers with one) are read and dropped.
    Result<void> execute_batch(std::string_view sql);

    // The prepared statement for this exact text, compiled on its first use and reused afterwards.
    // The cache keeps the most recently used statements up to its capacity and finalises the least
    // recently used one beyond that; a Statement still in someone's hands stays valid until dropped.
    Result<Statement> prepare_cached(std::string_view sql);

    template <class... Values>
    Result<Statement> prepare_bound(std::string_view sql, const Values&... values) {
        auto statement = prepare_cached(sql);
        if (!statement) {
            return statement;
        }
        if (auto bound = statement->bind_all(values...); !bound) {
            return std::unexpected(bound.error());
        }
        return statement;
    }

    // Prepares (cached), binds and runs one statement; the number of rows it changed.
    template <class... Values>
    Result<std::int64_t> execute(std::string_view sql, const Values&... values) {
        auto statement = prepare_bound(sql, values...);
        if (!statement) {
            return std::unexpected(statement.error());
        }
        return statement->run();
    }

    std::int64_t last_insert_rowid() const;

    std::size_t cached_statement_count() const;
    bool is_cached(std::string_view sql) const;

    sqlite3* native_handle() const;

private:
    struct Closer {
        void operator()(sqlite3* handle) const noexcept;
    };
    struct CacheEntry {
        std::string sql;
        std::shared_ptr<PreparedStatement> statement;
    };

    Connection(std::unique_ptr<sqlite3, Closer> handle, std::size_t cache_capacity);
    Result<std::shared_ptr<PreparedStatement>> prepare_new(std::string_view sql);

    // Declared before the cache so that the cache's statements are finalised before the connection
    // is closed.
    std::unique_ptr<sqlite3, Closer> m_handle;
    std::list<CacheEntry> m_cache;  // most recently used first
    std::size_t m_cache_capacity = 0;
};

}  // namespace orvenko::sqlite
