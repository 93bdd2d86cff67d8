#pragma once
// Matches what a child process wrote to standard error by its last line.

#include <string>
#include <string_view>

namespace test_support {

// `text` as an extended regular expression that matches only itself.
inline std::string literally(std::string_view text) {
    std::string pattern;
    for (char c : text) {
        if (std::string_view(".[]{}()\\*+?^$|").find(c) != std::string_view::npos) pattern += '\\';
        pattern += c;
    }
    return pattern;
}

// A pattern for a standard error whose last line ends with `text`: nothing was written after it.
inline std::string last_line_is(std::string_view text) { return literally(text) + "\n$"; }

}  // namespace test_support
