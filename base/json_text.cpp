/*
 * Turns Json values into text in two ways. to_json_text lets the library dump a whole value.
 * append_json_string writes one string literal byte by byte and checks UTF-8 through
 * utf8::decode_at, so an invalid sequence becomes U+FFFD instead of failing.
 */
#include "base/json_text.h"

#include "base/utf8.h"

namespace orvenko {

// An indent of -1 gives compact output, and the third argument false leaves non-ASCII characters
// unescaped.
std::string to_json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (static_cast<unsigned char>(c) >= 0x80) {
            const utf8::CodePoint point = utf8::decode_at(text, at);
            if (point.valid)
                out.append(text.substr(at, point.length));
            else
                out += utf8::kReplacementText;
            at += point.length;
            continue;
        }
        ++at;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += kHex[(c >> 4) & 0xF];
                out += kHex[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

}  // namespace orvenko
