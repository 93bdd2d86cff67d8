#pragma once
// The one error type of the native side: a message fit for a log line or a page, and a code where a
// caller may branch on it (an SQLite extended result code, an HTTP status, a libcurl code, a GError
// code). The adapters that make one from a library's failure are in sqlite_error.h, curl_error.h and
// glib_error.h, each included only where that library is used.

#include <expected>
#include <string>
#include <utility>

namespace orvenko {

struct Error {
    std::string message;
    int code = 0;

    Error() = default;
    explicit Error(std::string text, int error_code = 0) : message(std::move(text)), code(error_code) {}
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string text, int code = 0) {
    return std::unexpected<Error>(Error(std::move(text), code));
}

inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }

}  // namespace orvenko
