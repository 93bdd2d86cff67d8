/*
 * Fills a fixed buffer with one log line without allocating. Text that does not fit marks the line
 * cut, and the line is trimmed back to a whole UTF-8 character. finish writes the cut mark, if
 * any, and a newline, then returns the line.
 */
#include "base/fixed_line.h"

#include <charconv>

#include "base/escape.h"

namespace orvenko {

namespace {

bool continues_a_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// How many bytes the UTF-8 character that starts with `lead` has; 1 for anything that starts none.
std::size_t character_length(char lead) {
    const auto byte = static_cast<unsigned char>(lead);
    if (byte >= 0xF0) return 4;
    if (byte >= 0xE0) return 3;
    if (byte >= 0xC0) return 2;
    return 1;
}

}  // namespace

void FixedLine::append(std::string_view text) noexcept {
    if (m_cut) return;
    const std::size_t taken = std::min(text.size(), kRoom - m_size);
    text.copy(m_text.data() + m_size, taken);
    m_size += taken;
    if (taken < text.size()) cut();
}

void FixedLine::append_escaped(std::string_view text) noexcept {
    for (unsigned char byte : text) {
        const auto escaped = escape_control_byte(byte);
        // An escape is appended whole or not at all, so a cut never splits one such as \x1b.
        if (!fits(escaped.size)) return cut();
        append(escaped.view());
    }
}

void FixedLine::append_number(long long value, int digits) noexcept {
    std::array<char, 24> number{};
    auto [end, error] = std::to_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc{}) return;
    const std::string_view written(number.data(), static_cast<std::size_t>(end - number.data()));
    for (auto length = static_cast<int>(written.size()); length < digits; ++length) append("0");
    append(written);
}

// The cut leaves no part of a character behind.
void FixedLine::cut() noexcept {
    m_cut = true;
    std::size_t start = m_size;
    while (start > 0 && continues_a_character(m_text[start - 1])) --start;
    // Backs up to the lead byte and drops its character if that character runs past m_size: with
    // m_size 10 and a three-byte lead at 8, 8+3 > 10, so m_size becomes 8.
    if (start > 0 && start - 1 + character_length(m_text[start - 1]) > m_size) m_size = start - 1;
}

std::string_view FixedLine::finish() noexcept {
    const bool was_cut = m_cut;
    m_cut = false;
    if (was_cut) {
        kCutMark.copy(m_text.data() + m_size, kCutMark.size());
        m_size += kCutMark.size();
    }
    // Setting m_cut afterwards makes any later append a no-op, so the newline stays last.
    m_text[m_size++] = '\n';
    m_cut = true;
    return {m_text.data(), m_size};
}

}  // namespace orvenko
