#pragma once
// A modal question shown when the program cannot start: Yes opens `url` in the default browser.
// Returns when the user has answered; without a display it only writes the message to stderr.

#include <string_view>

namespace platform {

void ask_to_open_page(std::string_view caption, std::string_view message, std::string_view url);

}  // namespace platform
