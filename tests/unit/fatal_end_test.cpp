// The end of an exception that nothing handles, whatever the throwing thread holds: nothing is
// unwound, so it still holds the logging facility's lock, a sink's or the database's, and memory
// may be what ran out. Each case runs in a child process that must end by SIGABRT with its one line;
// a child that hangs on its way there is ended by an alarm instead, and fails.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include <spdlog/formatter.h>
#include <spdlog/sinks/sink.h>
#include <spdlog/spdlog.h>

#include "base/fatal.h"
#include "base/fixed_line.h"
#include "base/log.h"
#include "core/db.h"
#include "tests/support/last_line.h"
#include "tests/support/temp_folder.h"

// This executable's allocations fail on request: from the moment allocations_fail is set, every
// operator new of the process fails, as when memory has run out for good. Whatever allocates on the
// way to the end then throws in a noexcept function, and the process ends without its line.
namespace {
std::atomic<bool> allocations_fail = false;

void* allocate(std::size_t size) noexcept {
    return allocations_fail.load(std::memory_order_relaxed) ? nullptr : std::malloc(size == 0 ? 1 : size);
}
}  // namespace

void* operator new(std::size_t size) {
    if (void* memory = allocate(size)) return memory;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace {

using namespace std::chrono_literals;

// Longer than any string keeps without allocating.
const std::string kLongTarget = "orvenko_core::a_target_whose_name_needs_memory_of_its_own";

class ThrowingFormatter final : public spdlog::formatter {
public:
    void format(const spdlog::details::log_msg&, spdlog::memory_buf_t&) override {
        throw std::runtime_error("the formatter broke");
    }
    std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<ThrowingFormatter>(); }
};

struct EndCase {
    std::string name;
    std::function<void()> throw_holding;  // throws while it holds something
    std::string line;                     // what the error line says after the target
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

const std::string kTimeAndLevel = "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} error ";

class EndOfTheProcess : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndOfTheProcess, ComesAtOnceWithItsLineWhateverTheThreadHolds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto& c = GetParam();
    const auto line =
        ::testing::ContainsRegex("\n?" + kTimeAndLevel + test_support::last_line_is("orvenko_core: " + c.line));
    EXPECT_EXIT(
        {
            alarm(10);
            orvenko::log::install();
            orvenko::fatal::install_terminate_handler();
            std::thread([&] { orvenko::fatal::run_or_end({"thread", "of the test"}, c.throw_holding); }).join();
            std::this_thread::sleep_for(30s);
        },
        ::testing::KilledBySignal(SIGABRT), line);
}

INSTANTIATE_TEST_SUITE_P(Holding, EndOfTheProcess,
                         ::testing::Values(EndCase{"TheLoggingFacilitysLockWithNoMemoryLeft",
                                                   [] {
                                                       allocations_fail = true;
                                                       orvenko::log::target(kLongTarget);
                                                   },
                                                   "thread of the test threw: std::bad_alloc"},
                                           EndCase{"ASinksLock",
                                                   [] {
                                                       auto& sink =
                                                           *orvenko::log::target("orvenko_core").sinks().front();
                                                       sink.set_formatter(std::make_unique<ThrowingFormatter>());
                                                       sink.log(spdlog::details::log_msg("orvenko_core",
                                                                                         spdlog::level::info, "stir"));
                                                   },
                                                   "thread of the test threw: the formatter broke"},
                                           EndCase{"TheDatabaseMutex",
                                                   [] {
                                                       test_support::TempFolder folder;
                                                       auto db =
                                                           *orvenko::Db::open(folder.path() / "orvenko.sqlite", {});
                                                       auto held = db->lock();
                                                       throw std::runtime_error("the pan is hot");
                                                   },
                                                   "thread of the test threw: the pan is hot"}),
                         [](const auto& info) { return info.param.name; });

// A line longer than a pipe takes in one piece is cut.
TEST(EndLine, IsCutWhenTooLongForOneWrite) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto line_is_cut = [](const std::string& standard_error) {
        const auto start = standard_error.rfind('\n', standard_error.size() - 2) + 1;
        const std::string_view line = std::string_view(standard_error).substr(start);
        return line.size() <= orvenko::FixedLine::kCapacity && line.ends_with("a…\n") &&
               line.find("orvenko_core: thread of the test threw: aaa") != std::string_view::npos;
    };
    EXPECT_EXIT(
        {
            alarm(10);
            orvenko::log::install();
            orvenko::fatal::install_terminate_handler();
            std::thread([] {
                orvenko::fatal::run_or_end({"thread", "of the test"}, [] {
                    throw std::runtime_error(std::string(2 * orvenko::FixedLine::kCapacity, 'a'));
                });
            }).join();
        },
        ::testing::KilledBySignal(SIGABRT), ::testing::Truly(line_is_cut));
}

}  // namespace
