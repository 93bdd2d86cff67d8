#pragma once
// What a caught exception says, for a log line or a page. Any thread.

#include <exception>
#include <string>

namespace orvenko {

// The exception's what(), or a fixed text for a thrown value that is no std::exception. `thrown`
// holds an exception.
std::string thrown_text(const std::exception_ptr& thrown);

}  // namespace orvenko
