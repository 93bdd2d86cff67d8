#pragma once
// What becomes of an exception that nothing handles, on every thread: one error line under
// "orvenko_core" says where it was thrown and what it says, and the process ends at once, with
// nothing unwound (std::abort: no destructor of the frames the exception would have left runs, no
// exit handler, and the status is non-zero). Bad input is turned into an error value where it
// comes in, so whatever still throws is a fault of the program or memory running out, and running
// on, or cleaning up after it, would work on shared state half changed.
//
// Every function that C code calls (GLib, GTK, WebKit and D-Bus callbacks, libcurl callbacks,
// thread functions) and every command body and piece of blocking work runs inside run_or_end. It
// puts its place on record for the thread and catches nothing: an exception that no handler takes
// is never unwound, and std::terminate, called where it was thrown, writes the line with the
// innermost place on record. Two places cannot keep their frames: a coroutine's body, which the
// language wraps in a handler of its own (the task's end calls end_process, naming the task), and
// a function called from a destructor or another noexcept function, whose frames the compiler
// unwinds as far as that function before it ends the process.
//
// Since nothing is unwound, the throwing thread still holds every lock it took, the logging
// facility's and its sinks' among them, and memory may be what ran out. So the line goes straight to
// standard error in one write of a buffer of fixed size, laid out as the logging facility lays out
// its records, and nothing on the way takes a lock or allocates. One way alone allocates: a task's
// end gets what its body threw as an exception_ptr that no handler holds any more, and reading it
// takes std::rethrow_exception, which allocates a small dependent exception around it (from the C++
// runtime's emergency pool when memory has run out). Every other exception is the one its thread is
// handling, and a bare throw; reads it.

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

// Puts `where` on record as the thread's innermost place for as long as it lives.
class PlaceOnRecord {
public:
    explicit PlaceOnRecord(Where where) noexcept;
    ~PlaceOnRecord();
    PlaceOnRecord(const PlaceOnRecord&) = delete;
    PlaceOnRecord& operator=(const PlaceOnRecord&) = delete;

    Where where() const noexcept { return m_where; }

private:
    Where m_where;
    const PlaceOnRecord* m_outer;
};

// Writes "{where} threw: {what}" and ends the process; a second thread that gets here meanwhile
// waits for the end. `thrown` holds an exception. For a handler that has caught it already, and for
// a task's end. Any thread.
[[noreturn]] void end_process(Where where, const std::exception_ptr& thrown) noexcept;

// Runs `body` and gives back what it returns; if it throws and nothing handles the exception, the
// process ends naming `where`.
template <class Body>
decltype(auto) run_or_end(Where where, Body&& body) {
    const PlaceOnRecord place(where);
    return std::forward<Body>(body)();
}

// Makes std::terminate end the process this way: an exception that no handler takes, one that
// leaves a noexcept function, or std::terminate called with none. Call once at start-up, after
// log::install() and before any other thread starts.
void install_terminate_handler();

}  // namespace orvenko::fatal
