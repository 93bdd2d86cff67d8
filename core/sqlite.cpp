#include "core/sqlite.h"

#include <sqlite3.h>

#include "base/sqlite_error.h"
#include "base/utf8.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace orvenko::sqlite {

namespace {

std::unexpected<Error> failure_of(sqlite3* handle) { return std::unexpected<Error>(sqlite_error(handle)); }

// SQLite takes text lengths as int in its prepare calls.
bool fits_sqlite_length(std::string_view text) { return text.size() <= static_cast<std::size_t>(INT_MAX); }

}  // namespace

// The owner of one compiled statement. `in_use` marks that a Statement currently holds it, so the
// cache never hands the same compiled statement to two users at once.
class PreparedStatement {
public:
    explicit PreparedStatement(sqlite3_stmt* statement) : m_statement(statement) {}
    PreparedStatement(const PreparedStatement&) = delete;
    PreparedStatement& operator=(const PreparedStatement&) = delete;
    ~PreparedStatement() { sqlite3_finalize(m_statement); }

    sqlite3_stmt* get() const { return m_statement; }
    sqlite3* connection() const { return sqlite3_db_handle(m_statement); }

    bool in_use = false;

private:
    sqlite3_stmt* m_statement;
};

// ---- Statement ----

Statement::Statement(std::shared_ptr<PreparedStatement> prepared) : m_prepared(std::move(prepared)) {
    m_prepared->in_use = true;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        release();
        m_prepared = std::move(other.m_prepared);
    }
    return *this;
}

Statement::~Statement() { release(); }

void Statement::release() noexcept {
    if (!m_prepared) {
        return;
    }
    // sqlite3_reset repeats the error of a failed step; that error was already reported by step().
    sqlite3_reset(m_prepared->get());
    sqlite3_clear_bindings(m_prepared->get());
    m_prepared->in_use = false;
    m_prepared.reset();
}

Result<void> Statement::bind(int index, std::string_view text) {
    // A default-constructed string_view has no data pointer, and SQLite binds a null pointer as NULL,
    // not as the empty text the caller meant.
    const char* data = text.data() != nullptr ? text.data() : "";
    if (sqlite3_bind_text64(m_prepared->get(), index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK) {
        return failure_of(m_prepared->connection());
    }
    return {};
}

Result<void> Statement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(m_prepared->get(), index, value) != SQLITE_OK) {
        return failure_of(m_prepared->connection());
    }
    return {};
}

Result<void> Statement::bind(int index, std::nullopt_t) {
    if (sqlite3_bind_null(m_prepared->get(), index) != SQLITE_OK) {
        return failure_of(m_prepared->connection());
    }
    return {};
}

Result<bool> Statement::step() {
    switch (sqlite3_step(m_prepared->get())) {
    case SQLITE_ROW: return true;
    case SQLITE_DONE: return false;
    default: return failure_of(m_prepared->connection());
    }
}

Result<std::int64_t> Statement::run() {
    for (;;) {
        auto row = step();
        if (!row) {
            return std::unexpected(row.error());
        }
        if (!*row) {
            return sqlite3_changes64(m_prepared->connection());
        }
    }
}

std::optional<std::string> Statement::column_text(int column) const {
    sqlite3_stmt* statement = m_prepared->get();
    if (sqlite3_column_type(statement, column) != SQLITE_TEXT) {
        return std::nullopt;
    }
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
    std::string text = data != nullptr ? std::string(data, size) : std::string();
    if (!utf8::is_valid(text)) {
        return std::nullopt;
    }
    return text;
}

std::optional<std::int64_t> Statement::column_int64(int column) const {
    if (sqlite3_column_type(m_prepared->get(), column) != SQLITE_INTEGER) {
        return std::nullopt;
    }
    return sqlite3_column_int64(m_prepared->get(), column);
}

bool Statement::column_is_null(int column) const {
    return sqlite3_column_type(m_prepared->get(), column) == SQLITE_NULL;
}

sqlite3_stmt* Statement::native_handle() const { return m_prepared ? m_prepared->get() : nullptr; }

// ---- Connection ----

void Connection::Closer::operator()(sqlite3* handle) const noexcept {
    // The _v2 close defers the actual close while a Statement handed out earlier is still alive, so
    // the order in which owners go away cannot leak the connection or touch a freed one.
    sqlite3_close_v2(handle);
}

Connection::Connection(std::unique_ptr<sqlite3, Closer> handle, std::size_t cache_capacity)
    : m_handle(std::move(handle)), m_cache_capacity(cache_capacity) {}

Connection::~Connection() = default;

Result<Connection> Connection::open(const std::filesystem::path& path, const ConnectionSettings& settings) {
    const std::string& name = path.native();
    if (name.find('\0') != std::string::npos) {
        return fail(sqlite_error("the database path contains a NUL character", SQLITE_CANTOPEN));
    }
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(name.c_str(), &raw, settings.open_flags, nullptr);
    // SQLite hands out a connection object even when opening fails, to carry the message.
    std::unique_ptr<sqlite3, Closer> handle(raw);
    if (!handle) {
        return fail(sqlite_error("out of memory while opening the database", SQLITE_NOMEM));
    }
    // Turned on before anything can fail, so that every later error carries its extended code.
    sqlite3_extended_result_codes(handle.get(), 1);
    if (opened != SQLITE_OK) {
        return failure_of(handle.get());
    }
    if (sqlite3_busy_timeout(handle.get(), static_cast<int>(settings.busy_timeout.count())) != SQLITE_OK) {
        return failure_of(handle.get());
    }
    return Connection(std::move(handle), settings.statement_cache_capacity);
}

Result<void> Connection::execute_batch(std::string_view sql) {
    if (!fits_sqlite_length(sql)) {
        return fail(sqlite_error("SQL text too long", SQLITE_TOOBIG));
    }
    const char* rest = sql.data();
    const char* const end = sql.data() + sql.size();
    while (rest != nullptr && rest < end) {
        sqlite3_stmt* raw = nullptr;
        const char* after = nullptr;
        if (sqlite3_prepare_v2(m_handle.get(), rest, static_cast<int>(end - rest), &raw, &after) != SQLITE_OK) {
            return failure_of(m_handle.get());
        }
        // A null statement means only white space or a comment was left.
        if (raw != nullptr) {
            const PreparedStatement statement(raw);
            int stepped = SQLITE_ROW;
            while (stepped == SQLITE_ROW) {
                stepped = sqlite3_step(raw);
            }
            if (stepped != SQLITE_DONE) {
                return failure_of(m_handle.get());
            }
        }
        rest = after;
    }
    return {};
}

Result<std::shared_ptr<PreparedStatement>> Connection::prepare_new(std::string_view sql) {
    if (!fits_sqlite_length(sql)) {
        return fail(sqlite_error("SQL text too long", SQLITE_TOOBIG));
    }
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(m_handle.get(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
        return failure_of(m_handle.get());
    }
    if (raw == nullptr) {
        return fail(sqlite_error("the SQL text holds no statement", SQLITE_MISUSE));
    }
    return std::make_shared<PreparedStatement>(raw);
}

Result<Statement> Connection::prepare_cached(std::string_view sql) {
    const auto found = std::ranges::find(m_cache, sql, &CacheEntry::sql);
    if (found != m_cache.end()) {
        m_cache.splice(m_cache.begin(), m_cache, found);
        // The same text can be wanted again while an earlier use is still reading its rows; resetting
        // the shared statement would pull those rows away, so that second use gets its own copy.
        if (!found->statement->in_use) {
            return Statement(found->statement);
        }
        auto copy = prepare_new(sql);
        if (!copy) {
            return std::unexpected(copy.error());
        }
        return Statement(std::move(*copy));
    }
    auto fresh = prepare_new(sql);
    if (!fresh) {
        return std::unexpected(fresh.error());
    }
    m_cache.push_front(CacheEntry{std::string(sql), *fresh});
    while (m_cache.size() > m_cache_capacity) {
        m_cache.pop_back();
    }
    return Statement(std::move(*fresh));
}

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(m_handle.get()); }

std::size_t Connection::cached_statement_count() const { return m_cache.size(); }

bool Connection::is_cached(std::string_view sql) const {
    return std::ranges::find(m_cache, sql, &CacheEntry::sql) != m_cache.end();
}

sqlite3* Connection::native_handle() const { return m_handle.get(); }

}  // namespace orvenko::sqlite
