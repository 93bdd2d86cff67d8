#pragma once
// SQLite's failure as an Error: its message and extended result code.

#include <sqlite3.h>

#include "base/error.h"

namespace orvenko {

inline Error sqlite_error(sqlite3* handle) { return Error(sqlite3_errmsg(handle), sqlite3_extended_errcode(handle)); }

}  // namespace orvenko
