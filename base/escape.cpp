#include "base/escape.h"

#include <fmt/format.h>

namespace orvenko {

EscapedByte escape_control_byte(unsigned char c) noexcept {
    constexpr char kHex[] = "0123456789abcdef";
    switch (c) {
    case '\n': return {{'\\', 'n'}, 2};
    case '\r': return {{'\\', 'r'}, 2};
    case '\t': return {{'\\', 't'}, 2};
    case '\\': return {{'\\', '\\'}, 2};
    default:
        // A byte below 0x20, or DEL (0x7f), becomes \x followed by two lowercase hex digits, e.g.
        // 0x1b gives \x1b.
        if (c < 0x20 || c == 0x7f) return {{'\\', 'x', kHex[c >> 4], kHex[c & 0xf]}, 4};
        return {{static_cast<char>(c)}, 1};
    }
}

std::string escape_control(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) out += escape_control_byte(c).view();
    return out;
}

std::string quoted_list(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // A separator goes before every element but the first, so an empty vector gives [].
        if (i) out += ", ";
        out += '"';
        for (unsigned char c : texts[i]) {
            if (c == '"' || c == '\\')
                out += {'\\', static_cast<char>(c)};
            else if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                out += "\\r";
            else if (c == '\t')
                out += "\\t";
            else if (c < 0x20 || c == 0x7f)
                out += fmt::format("\\u{{{:x}}}", c);
            else
                out += static_cast<char>(c);
        }
        out += '"';
    }
    return out + "]";
}

std::string escape_markup(std::string_view text, MarkupPlace place) {
    const bool in_attribute = place == MarkupPlace::AttributeValue;
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += in_attribute ? "&quot;" : "\""; break;
        case '\'': out += in_attribute ? "&#39;" : "'"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace orvenko
