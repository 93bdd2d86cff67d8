#include "base/fatal.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "base/log.h"

namespace orvenko::fatal {

namespace {

// The place of the innermost run_or_end on this thread's stack.
thread_local const PlaceOnRecord* innermost = nullptr;

// How the line is written, prepared when the handler is installed: at the end the thread may hold
// the logging facility's lock or a sink's, and memory may have run out. Written once, on the first
// thread, before any other thread exists.
constinit log::PreparedErrorRecord end_record(log::kCoreTarget);

// What the exception says; the text lives as long as `thrown` holds the exception. The exception
// that this thread is handling, as in std::terminate or a catch clause, is read with a bare throw;
// std::rethrow_exception would allocate a dependent exception to carry it.
std::string_view thrown_text(const std::exception_ptr& thrown) noexcept {
    try {
        if (thrown && thrown == std::current_exception()) throw;
        std::rethrow_exception(thrown);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "a thrown value that is no std::exception";
    }
}

// The first thread to get here writes its line and ends the process; any other waits for that end,
// so that neither a second line nor an early end cuts the first one short. The first thread comes
// back here only if something on its way to the end threw in turn: then it ends at once.
void claim_the_end() noexcept {
    static std::atomic<std::thread::id> ending;
    std::thread::id nobody;
    const auto me = std::this_thread::get_id();
    if (ending.compare_exchange_strong(nobody, me)) return;
    if (nobody == me) std::abort();
    for (;;) pause();
}

// What an exception says may quote what a page or a peer sent: the record escapes it.
[[noreturn]] void write_and_abort(std::initializer_list<std::string_view> line) noexcept {
    end_record.write(line);
    std::abort();
}

[[noreturn]] void on_terminate() noexcept {
    if (auto thrown = std::current_exception()) {
        end_process(innermost ? innermost->where() : Where{"an unguarded function", ""}, thrown);
    }
    claim_the_end();
    write_and_abort({"std::terminate was called with no exception in flight"});
}

}  // namespace

PlaceOnRecord::PlaceOnRecord(Where where) noexcept : m_where(where), m_outer(innermost) { innermost = this; }

// Runs when the body returns, and when an exception that something handles leaves it.
PlaceOnRecord::~PlaceOnRecord() { innermost = m_outer; }

void end_process(Where where, const std::exception_ptr& thrown) noexcept {
    claim_the_end();
    const std::string_view space = where.name.empty() ? "" : " ";
    write_and_abort({where.kind, space, where.name, " threw: ", thrown_text(thrown)});
}

void install_terminate_handler() {
    end_record = log::PreparedErrorRecord::of(log::kCoreTarget);
    std::set_terminate(on_terminate);
}

}  // namespace orvenko::fatal
