#pragma once
// SQLite's failure as an Error: its message and extended result code.

#include <sqlite3.h>

#include <optional>
#include <string>

#include "base/error.h"

namespace orvenko {

inline Error sqlite_error(sqlite3* handle) {
    return Error(sqlite3_errmsg(handle), Domain::Sqlite, sqlite3_extended_errcode(handle));
}

// A failure found before SQLite was asked, given the result code SQLite would have given.
inline Error sqlite_error(std::string text, int code) { return Error(std::move(text), Domain::Sqlite, code); }

// The primary result code of an SQLite failure (SQLITE_BUSY also for SQLITE_BUSY_SNAPSHOT), or none
// for a failure of another domain.
inline std::optional<int> sqlite_primary_code(const Error& error) {
    if (error.domain != Domain::Sqlite) return std::nullopt;
    return error.code & 0xFF;
}

}  // namespace orvenko
