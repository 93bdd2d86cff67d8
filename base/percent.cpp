/*
 * Decodes and encodes percent escapes byte by byte, with no UTF-8 check on either side. Both
 * decoders read an escape through escape_at; they differ only in what they do when the escape is
 * missing.
 */
#include "base/percent.h"

namespace orvenko {

namespace {

// The value of one hexadecimal digit in either case, or -1.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The byte an escape at `at` stands for, when there is a whole escape there.
std::optional<char> escape_at(std::string_view text, std::size_t at) {
    // Both digits must lie inside the text, so "%4" at the end has none.
    if (at + 2 >= text.size()) return std::nullopt;
    const int high = hex_digit(text[at + 1]), low = hex_digit(text[at + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    return static_cast<char>(high * 16 + low);
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        auto byte = escape_at(text, i);
        // Strict: one bad escape voids the whole result.
        if (!byte) return std::nullopt;
        out += *byte;
        // Skips the two digits, e.g. "a%2Fb" becomes "a/b".
        i += 2;
    }
    return out;
}

std::string form_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (auto byte = text[i] == '%' ? escape_at(text, i) : std::nullopt) {
            out += *byte;
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string encode_uri_component(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    static constexpr std::string_view kKept = "-_.!~*'()";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                          (byte >= '0' && byte <= '9') || kKept.find(c) != std::string_view::npos;
        if (kept) {
            out += c;
        } else {
            out += '%';
            // Uppercase hex, e.g. a space gives %20 and "é" (bytes C3 A9) gives %C3%A9.
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

}  // namespace orvenko
