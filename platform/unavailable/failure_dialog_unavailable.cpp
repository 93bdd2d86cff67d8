// Without a desktop to show a dialog on, the question goes to standard error, unanswered.

#include "platform/failure_dialog.h"

#include <cstdio>
#include <string>

namespace platform {

void ask_to_open_page(std::string_view, std::string_view message, std::string_view) {
    std::fprintf(stderr, "%s\n", std::string(message).c_str());
}

}  // namespace platform
