#pragma once
// The one error type that crosses module boundaries: a message fit for a log line or a page, and an
// optional code where the caller may branch on it (an SQLite extended result code, an HTTP status).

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

}  // namespace orvenko
