#include "core/sqlite.h"

#include <sqlite3.h>

#include "base/sqlite_error.h"
#include "base/utf8.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace orvenko::sqlite {

namespace {

std::unexpected<Error> failure_of(sqlite3* handle) {
    return std::unexpected<Error>(sqlite_error(handle));
}

// SQLite takes text lengths as int in its prepare calls.
bool fits_sqlite_length(std::string_view text) {
    return text.size() <= static_cast<std::size_t>(INT_MAX);
}

}  // namespace

// The owner of one compiled statement. `in_use` marks that a Statement currently holds it, so the
// cache never hands the same compiled statement to two users at once.
class PreparedStatement {
public:
    explicit PreparedStatement(sqlite3_stmt* statement) : statement_(statement) {}
    PreparedStatement(const PreparedStatement&) = delete;
    PreparedStatement& operator=(const PreparedStatement&) = delete;
    ~PreparedStatement() { sqlite3_finalize(statement_); }

    sqlite3_stmt* get() const { return statement_; }
    sqlite3* connection() const { return sqlite3_db_handle(statement_); }

    bool in_use = false;

private:
    sqlite3_stmt* statement_;
};

// ---- Statement ----

Statement::Statement(std::shared_ptr<PreparedStatement> prepared) : prepared_(std::move(prepared)) {
    prepared_->in_use = true;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        release();
        prepared_ = std::move(other.prepared_);
    }
    return *this;
}

Statement::~Statement() { release(); }

void Statement::release() noexcept {
    if (!prepared_) {
        return;
    }
    // sqlite3_reset repeats the error of a failed step; that error was already reported by step().
    sqlite3_reset(prepared_->get());
    sqlite3_clear_bindings(prepared_->get());
    prepared_->in_use = false;
    prepared_.reset();
}

Result<void> Statement::bind(int index, std::string_view text) {
    // A default-constructed string_view has no data pointer, and SQLite binds a null pointer as NULL,
    // not as the empty text the caller meant.
    const char* data = text.data() != nullptr ? text.data() : "";
    if (sqlite3_bind_text64(prepared_->get(), index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK) {
        return failure_of(prepared_->connection());
    }
    return {};
}

Result<void> Statement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(prepared_->get(), index, value) != SQLITE_OK) {
        return failure_of(prepared_->connection());
    }
    return {};
}

Result<void> Statement::bind(int index, std::nullopt_t) {
    if (sqlite3_bind_null(prepared_->get(), index) != SQLITE_OK) {
        return failure_of(prepared_->connection());
    }
    return {};
}

Result<bool> Statement::step() {
    switch (sqlite3_step(prepared_->get())) {
    case SQLITE_ROW:
        return true;
    case SQLITE_DONE:
        return false;
    default:
        return failure_of(prepared_->connection());
    }
}

Result<std::int64_t> Statement::run() {
    for (;;) {
        auto row = step();
        if (!row) {
            return std::unexpected(row.error());
        }
        if (!*row) {
            return sqlite3_changes64(prepared_->connection());
        }
    }
}

std::optional<std::string> Statement::column_text(int column) const {
    sqlite3_stmt* statement = prepared_->get();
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
    if (sqlite3_column_type(prepared_->get(), column) != SQLITE_INTEGER) {
        return std::nullopt;
    }
    return sqlite3_column_int64(prepared_->get(), column);
}

bool Statement::column_is_null(int column) const { return sqlite3_column_type(prepared_->get(), column) == SQLITE_NULL; }

sqlite3_stmt* Statement::native_handle() const { return prepared_ ? prepared_->get() : nullptr; }

// ---- Connection ----

void Connection::Closer::operator()(sqlite3* handle) const noexcept {
    // The _v2 close defers the actual close while a Statement handed out earlier is still alive, so
    // the order in which owners go away cannot leak the connection or touch a freed one.
    sqlite3_close_v2(handle);
}

Connection::Connection(std::unique_ptr<sqlite3, Closer> handle, std::size_t cache_capacity)
    : handle_(std::move(handle)), cache_capacity_(cache_capacity) {}

Connection::~Connection() = default;

Result<Connection> Connection::open(const std::filesystem::path& path, const ConnectionSettings& settings) {
    const std::string& name = path.native();
    if (name.find('\0') != std::string::npos) {
        return fail("the database path contains a NUL character", SQLITE_CANTOPEN);
    }
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(name.c_str(), &raw, settings.open_flags, nullptr);
    // SQLite hands out a connection object even when opening fails, to carry the message.
    std::unique_ptr<sqlite3, Closer> handle(raw);
    if (!handle) {
        return fail("out of memory while opening the database", SQLITE_NOMEM);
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
        return fail("SQL text too long", SQLITE_TOOBIG);
    }
    const char* rest = sql.data();
    const char* const end = sql.data() + sql.size();
    while (rest != nullptr && rest < end) {
        sqlite3_stmt* raw = nullptr;
        const char* after = nullptr;
        if (sqlite3_prepare_v2(handle_.get(), rest, static_cast<int>(end - rest), &raw, &after) != SQLITE_OK) {
            return failure_of(handle_.get());
        }
        // A null statement means only white space or a comment was left.
        if (raw != nullptr) {
            const PreparedStatement statement(raw);
            int stepped = SQLITE_ROW;
            while (stepped == SQLITE_ROW) {
                stepped = sqlite3_step(raw);
            }
            if (stepped != SQLITE_DONE) {
                return failure_of(handle_.get());
            }
        }
        rest = after;
    }
    return {};
}

Result<std::shared_ptr<PreparedStatement>> Connection::prepare_new(std::string_view sql) {
    if (!fits_sqlite_length(sql)) {
        return fail("SQL text too long", SQLITE_TOOBIG);
    }
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(handle_.get(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
        return failure_of(handle_.get());
    }
    if (raw == nullptr) {
        return fail("the SQL text holds no statement", SQLITE_MISUSE);
    }
    return std::make_shared<PreparedStatement>(raw);
}

Result<Statement> Connection::prepare_cached(std::string_view sql) {
    const auto found = std::ranges::find(cache_, sql, &CacheEntry::sql);
    if (found != cache_.end()) {
        cache_.splice(cache_.begin(), cache_, found);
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
    cache_.push_front(CacheEntry{std::string(sql), *fresh});
    while (cache_.size() > cache_capacity_) {
        cache_.pop_back();
    }
    return Statement(std::move(*fresh));
}

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(handle_.get()); }

std::size_t Connection::cached_statement_count() const { return cache_.size(); }

bool Connection::is_cached(std::string_view sql) const {
    return std::ranges::find(cache_, sql, &CacheEntry::sql) != cache_.end();
}

sqlite3* Connection::native_handle() const { return handle_.get(); }

}  // namespace orvenko::sqlite
