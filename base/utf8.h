#pragma once
// UTF-8 as the program meets it: texts from pages, the database and the network, which may hold
// anything. Every function takes bytes and never reads past them. Any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace orvenko::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;
inline constexpr std::string_view kReplacementText = "\xEF\xBF\xBD";

struct CodePoint {
    char32_t value = kReplacement;
    // Bytes taken: the whole sequence, or for a malformed one its maximal invalid part (at least 1).
    std::size_t length = 1;
    bool valid = false;
};

// The code point that starts at `at` (< text.size()). Overlong forms, surrogates, values past
// U+10FFFF and cut sequences are malformed.
CodePoint decode_at(std::string_view text, std::size_t at);

// Where the code point that ends just before `end` (> 0) starts, looking back at most four bytes.
std::size_t start_before(std::string_view text, std::size_t end);

bool is_valid(std::string_view text);

// The text with each maximal invalid sequence replaced by U+FFFD, so that whatever arrives can be
// parsed, stored and shown.
std::string to_valid_lossy(std::string_view bytes);

// The number of code points of valid UTF-8 text.
std::size_t count_code_points(std::string_view text);

// The first `count` code points of valid UTF-8 text.
std::string_view first_code_points(std::string_view text, std::size_t count);

// Unicode's White_Space property.
bool is_white_space(char32_t c);

// The text without White_Space at either end; malformed bytes count as text.
std::string_view trim_white_space(std::string_view text);

}  // namespace orvenko::utf8
