#pragma once
// What becomes of an exception that nothing handles, on every thread: one error line under
// "orvenko_core" says where it was thrown and what it says, and the process ends at once
// (std::abort: no destructors, no exit handlers, a non-zero status). Bad input is turned into an
// error value where it comes in, so whatever still throws is a fault of the program or memory
// running out, and running on would leave shared state half changed.
//
// Every function that C code calls (GLib, GTK, WebKit and D-Bus callbacks, libcurl callbacks,
// thread functions) and every command or task body runs inside run_or_end, so that the line can
// name the place; the terminate handler catches what escapes anywhere else.

#include <exception>
#include <string_view>
#include <utility>

namespace orvenko::fatal {

// The place the line names, as "{kind} {name}": "command shopping_add", "task countdown of step
// 2", "callback bridge message". `name` may be empty.
struct Where {
    std::string_view kind;
    std::string_view name;
};

// Writes "{where} threw: {what}" and ends the process; a second thread that gets here meanwhile
// waits for the end. `thrown` holds an exception. Any thread.
[[noreturn]] void end_process(Where where, const std::exception_ptr& thrown) noexcept;

// Runs `body` and gives back what it returns; if it throws, the process ends naming `where`.
template <class Body>
decltype(auto) run_or_end(Where where, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        end_process(where, std::current_exception());
    }
}

// Makes std::terminate end the process the same way: an exception that leaves a thread's function
// or a noexcept function, or an unhandled one anywhere else. Call once at start-up.
void install_terminate_handler();

}  // namespace orvenko::fatal
