/*
 * Validation, lossy repair and trimming read code points through decode_at. Counting and cutting
 * by code points only tell continuation bytes from the rest.
 */
#include "base/utf8.h"

namespace orvenko::utf8 {

namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

CodePoint decode_at(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // ASCII is its own code point, one byte long.
    if (lead < 0x80) return {lead, 1, true};
    // The continuation count of the lead byte and the range its first continuation must fall in, so
    // that overlong forms, surrogates and values past U+10FFFF are refused (Unicode's table 3-7).
    std::size_t continuations = 0;
    unsigned char first_low = 0x80, first_high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        continuations = 1;
    else if (lead == 0xE0)
        continuations = 2, first_low = 0xA0;
    else if (lead == 0xED)
        continuations = 2, first_high = 0x9F;
    else if (lead >= 0xE1 && lead <= 0xEF)
        continuations = 2;
    else if (lead == 0xF0)
        continuations = 3, first_low = 0x90;
    else if (lead == 0xF4)
        continuations = 3, first_high = 0x8F;
    else if (lead >= 0xF1 && lead <= 0xF3)
        continuations = 3;
    else
        return {};

    // Keeps the lead byte's payload bits. With two continuations the mask is 0xFF >> 4 = 0x0F, so
    // E2 82 AC builds 0x2, then 0x82, then 0x20AC.
    char32_t value = lead & (0xFF >> (continuations + 2));
    std::size_t end = at + 1;
    for (std::size_t seen = 0; seen < continuations; ++seen, ++end) {
        // A cut or bad sequence reports only the bytes read so far as its length, so the byte that
        // broke it is decoded afresh. In E2 82 41 the error covers two bytes, and 41 is read next.
        if (end >= text.size()) return {kReplacement, end - at, false};
        const unsigned char next = byte(end);
        if (next < (seen == 0 ? first_low : 0x80) || next > (seen == 0 ? first_high : 0xBF))
            return {kReplacement, end - at, false};
        value = (value << 6) | (next & 0x3F);
    }
    return {value, continuations + 1, true};
}

// Steps back from `end` over at most three continuation bytes to the byte that should start the
// last code point; `end` must be above zero.
std::size_t start_before(std::string_view text, std::size_t end) {
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
    return start;
}

bool is_valid(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const CodePoint c = decode_at(text, at);
        if (!c.valid) return false;
        at += c.length;
    }
    return true;
}

std::string to_valid_lossy(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const CodePoint c = decode_at(bytes, at);
        if (c.valid)
            text.append(bytes.substr(at, c.length));
        else
            text += kReplacementText;
        at += c.length;
    }
    return text;
}

std::size_t count_code_points(std::string_view text) {
    std::size_t count = 0;
    // Counts each byte that is not a continuation, which on valid text is the number of code
    // points.
    for (char c : text)
        if (!is_continuation(static_cast<unsigned char>(c))) ++count;
    return count;
}

std::string_view first_code_points(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // Stops at the lead byte of code point count + 1, e.g. "héllo" with count 2 gives "hé"; a
        // shorter text is returned whole.
        if (!is_continuation(static_cast<unsigned char>(text[at])) && seen++ == count) return text.substr(0, at);
    }
    return text;
}

bool is_white_space(char32_t c) {
    // Exactly the code points that Unicode gives the White_Space property.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto c = decode_at(text, begin);
        if (!c.valid || !is_white_space(c.value)) break;
        begin += c.length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t start = start_before(text, end);
        const auto c = decode_at(text, start);
        // A code point that is invalid or does not end exactly at `end` stops the trimming, so a
        // cut sequence at the end is kept.
        if (!c.valid || start + c.length != end || !is_white_space(c.value)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace orvenko::utf8
