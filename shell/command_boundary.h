#pragma once
// Where a command that throws ends: its page call is rejected with "command {} failed: {}" (the
// command's name, what the exception says) and one error line of the same text is logged under
// "orvenko_core::commands". A command handler runs each part of a call through here (on the UI
// thread, on the in-order strand, in its task), so that no body catches for itself.

#include <exception>
#include <utility>

#include "shell/command.h"

namespace shell {

// Any thread. `thrown` holds an exception.
void reject_thrown(CommandCall& call, const std::exception_ptr& thrown);

// Runs `part` of the command call on this thread; what it throws ends in reject_thrown.
template <class Part>
void run_guarded(CommandCall& call, Part&& part) {
    try {
        std::forward<Part>(part)();
    } catch (...) {
        reject_thrown(call, std::current_exception());
    }
}

}  // namespace shell
