#pragma once
// Texts from outside made safe for one log line or for markup. Any thread.

#include <string>
#include <string_view>
#include <vector>

namespace orvenko {

// Control characters and the backslash written as escapes, so that a page or a peer cannot write
// lines that look like the program's own.
std::string escape_control(std::string_view text);

// One byte as escape_control writes it: the byte itself, or its escape. Takes no lock and allocates
// nothing, for a line written at the end of the process.
struct EscapedByte {
    char text[4];
    unsigned char size;
    std::string_view view() const noexcept { return {text, size}; }
};
EscapedByte escape_control_byte(unsigned char c) noexcept;

// The texts as a list literal: each in double quotes with inner quotes, backslashes and control
// characters escaped, separated by ", ", inside square brackets.
std::string quoted_list(const std::vector<std::string>& texts);

// Where escaped text goes in markup (HTML, or a notification body that the server reads as markup).
enum class MarkupPlace {
    // Between tags: "&", "<" and ">" become entities. Quotes mean nothing there and stay, so that a
    // notification server that undoes only the entities it knows never shows one to the user.
    Text,
    // Inside a quoted attribute value: the two quotes become entities as well.
    AttributeValue,
};

// The text as markup shows it literally, whatever it holds.
std::string escape_markup(std::string_view text, MarkupPlace place = MarkupPlace::Text);

}  // namespace orvenko
