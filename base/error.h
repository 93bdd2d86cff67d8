#pragma once
// The one error type of the native side: a message fit for a log line or a page and, where a caller
// may branch on it, a code together with the domain that gives the code its meaning. The same number
// means different things in different domains (1 is GIO's "not found", SQLite's SQLITE_ERROR and
// libcurl's "unsupported protocol"), so a caller never compares a bare code: it asks `is(Code)` of
// the program's own, and a library's adapter of that library's (glib_error_is, sqlite_primary_code).
// The adapters, which also make an Error from a library's failure, are in sqlite_error.h,
// curl_error.h and glib/error.h, each included only where that library is used.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace orvenko {

enum class Domain : std::uint8_t {
    None,     // a message only: nothing to branch on
    Program,  // one of the program's own codes (Code below)
    GLib,     // a GError's code; `glib_quark` names the GError's domain (G_IO_ERROR, G_FILE_ERROR, ...)
    Sqlite,   // an SQLite extended result code
    Curl,     // a CURLcode
    System,   // an errno value
};

// The program's own failures that a caller tells apart from the others, numbered here only.
enum class Code : int {
    NoDisplay = 1,  // the shell could not open a display, so no dialog can be shown either
    UrlNotAllowed,  // the URL opener refused an address outside its patterns
};

struct Error {
    std::string message;
    Domain domain = Domain::None;
    int code = 0;
    // GLib's quark of the GError's domain; 0 in every other domain.
    std::uint32_t glib_quark = 0;

    Error() = default;
    explicit Error(std::string text) : message(std::move(text)) {}
    Error(std::string text, Code own)
        : message(std::move(text)), domain(Domain::Program), code(static_cast<int>(own)) {}
    Error(std::string text, Domain of, int value, std::uint32_t quark = 0)
        : message(std::move(text)), domain(of), code(value), glib_quark(quark) {}

    bool is(Code own) const { return domain == Domain::Program && code == static_cast<int>(own); }
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string text) { return std::unexpected<Error>(Error(std::move(text))); }

inline std::unexpected<Error> fail(std::string text, Code own) {
    return std::unexpected<Error>(Error(std::move(text), own));
}

inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }

// The domain's name, for a log line or a key.
constexpr std::string_view name_of(Domain domain) {
    switch (domain) {
    case Domain::None: return "none";
    case Domain::Program: return "program";
    case Domain::GLib: return "glib";
    case Domain::Sqlite: return "sqlite";
    case Domain::Curl: return "curl";
    case Domain::System: return "system";
    }
    return "?";
}

}  // namespace orvenko
