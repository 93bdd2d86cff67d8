#pragma once
// Texts from outside made safe for one log line. Any thread.

#include <string>
#include <string_view>
#include <vector>

namespace orvenko {

// Control characters and the backslash written as escapes, so that a page or a peer cannot write
// lines that look like the program's own.
std::string escape_control(std::string_view text);

// The texts as a list literal: each in double quotes with inner quotes, backslashes and control
// characters escaped, separated by ", ", inside square brackets.
std::string quoted_list(const std::vector<std::string>& texts);

}  // namespace orvenko
