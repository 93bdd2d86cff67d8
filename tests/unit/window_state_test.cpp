// The window-state file: what a save writes is what a load gives back, limited to the kinds asked for.

#include "shell/window_state.h"
#include "base/log.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <tuple>

namespace shell {

// Compares all four optional fields at once, so two states match only when the same fields are set
// and hold the same values; an unset field equals only another unset field. It sits in namespace
// shell so that EXPECT_EQ finds it by argument-dependent lookup, both for single states and for
// whole WindowStates maps.
bool operator==(const SavedWindowState& a, const SavedWindowState& b) {
    return std::tie(a.width, a.height, a.x, a.y) == std::tie(b.width, b.height, b.x, b.y);
}

// gtest finds this printer in the same namespace as the type, so a failed comparison lists each
// field and shows an unset one as "none" rather than as raw bytes.
void PrintTo(const SavedWindowState& s, std::ostream* out) {
    auto print = [out](const char* name, const std::optional<int>& v) {
        *out << name << "=" << (v ? std::to_string(*v) : "none") << " ";
    };
    print("width", s.width);
    print("height", s.height);
    print("x", s.x);
    print("y", s.y);
}

}  // namespace shell

namespace {

using shell::load_window_states;
using shell::save_window_states;
using shell::SavedWindowState;
using shell::WindowStates;
using test_support::LogCapture;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

// Leaves x and y unset, which is what a load must give back when only the size kind survives.
SavedWindowState sized(int width, int height) {
    SavedWindowState state;
    state.width = width;
    state.height = height;
    return state;
}

// Leaves width and height unset, the expected result when only the position kind survives.
SavedWindowState placed(int x, int y) {
    SavedWindowState state;
    state.x = x;
    state.y = y;
    return state;
}

// The kinds are bit flags, so a set of kinds is their bitwise OR and 0 asks for none.
constexpr unsigned kBoth = shell::kWindowSize | shell::kWindowPosition;

// "main" has a negative x, so negative positions must survive the trip; "cook" sits at 0,0, so
// zero must come back as a value and not as an unset field.
const WindowStates kSaved{
    {"main", {.width = 1100, .height = 740, .x = -20, .y = 35}},
    {"cook", {.width = 440, .height = 600, .x = 0, .y = 0}},
};

class WindowStateFile : public ::testing::Test {
protected:
    test_support::TempFolder temp;
    // The data folder may not exist yet when the program first exits.
    std::filesystem::path file = temp.path() / "data" / ".window-state.json";
};

TEST_F(WindowStateFile, RoundTripsSizeAndPosition) {
    save_window_states(file, kSaved, kBoth);

    EXPECT_EQ(load_window_states(file, kBoth), kSaved);
    // A save must not leave its temporary sibling file behind.
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
}

// main is the state expected for "main" after the load: only the kinds both saved and loaded are
// kept. For example, size_saved saves only the size and loads both kinds, so it expects 1100 by
// 740 with no position.
struct KindsCase {
    std::string name;
    unsigned saved_kinds;
    unsigned loaded_kinds;
    SavedWindowState main;
};

void PrintTo(const KindsCase& c, std::ostream* out) { *out << c.name; }

class WindowStateKinds : public WindowStateFile, public ::testing::WithParamInterface<KindsCase> {};

TEST_P(WindowStateKinds, KeepOnlyTheKindsAskedFor) {
    save_window_states(file, kSaved, GetParam().saved_kinds);

    auto loaded = load_window_states(file, GetParam().loaded_kinds);

    // ASSERT stops the test here because operator[] would insert an empty state for a missing key.
    // The "nothing" case still expects a "main" entry, with every field unset.
    ASSERT_TRUE(loaded.contains("main"));
    EXPECT_EQ(loaded["main"], GetParam().main);
}

// The lambda turns each case's name into the test's name.
INSTANTIATE_TEST_SUITE_P(Kinds, WindowStateKinds,
                         ::testing::Values(KindsCase{"size_saved", shell::kWindowSize, kBoth, sized(1100, 740)},
                                           KindsCase{"position_saved", shell::kWindowPosition, kBoth, placed(-20, 35)},
                                           KindsCase{"size_loaded", kBoth, shell::kWindowSize, sized(1100, 740)},
                                           KindsCase{"position_loaded", kBoth, shell::kWindowPosition, placed(-20, 35)},
                                           KindsCase{"nothing", 0, kBoth, {}}),
                         [](const auto& info) { return info.param.name; });

// Neither the file nor its data folder exists here, and that must be treated as a normal first
// run, with no log record at all.
TEST_F(WindowStateFile, AMissingFileGivesNoStateAndNoWarning) {
    LogCapture log(orvenko::log::kCoreTarget);

    EXPECT_TRUE(load_window_states(file, kBoth).empty());
    EXPECT_TRUE(log.records().empty());
}

// Root reads every file whatever its permission bits say. A thread without the two capabilities
// that let it do so meets the bits as any other user does; on Linux capabilities belong to one
// thread, so the rest of the test process keeps them.
void honour_permission_bits_on_this_thread() {
    // Version 3 of the header splits the capability bits over two data words, and pid 0 names the
    // calling thread. Both capabilities cleared below are under 32, so they live in data[0]; only
    // the effective set changes.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    ASSERT_EQ(syscall(SYS_capget, &header, data), 0) << std::strerror(errno);
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    ASSERT_EQ(syscall(SYS_capset, &header, data), 0) << std::strerror(errno);
}

// blocked is set when the load had not returned within the wait below.
struct LoadOutcome {
    WindowStates states;
    bool blocked = false;
};

// Loads on a thread of its own, as an ordinary user would, and gives up waiting after a few seconds.
// A reader stuck opening a FIFO is then let go by a writer, so that a fault fails the test instead
// of hanging it.
LoadOutcome load_without_hanging(const std::filesystem::path& file) {
    // file is captured by reference, which holds because the thread is joined before this function
    // returns.
    std::packaged_task<WindowStates()> task([&file] {
        honour_permission_bits_on_this_thread();
        return load_window_states(file, kBoth);
    });
    auto result = task.get_future();
    std::thread reader(std::move(task));
    LoadOutcome outcome;
    if (result.wait_for(5s) == std::future_status::timeout) {
        outcome.blocked = true;
        // Opening a FIFO for writing without blocking succeeds while a reader waits, which lets
        // the reader's open return; closing at once gives it end of file. For any other kind of
        // file the result of this open is ignored.
        if (int writer = open(file.c_str(), O_WRONLY | O_NONBLOCK); writer >= 0) close(writer);
    }
    reader.join();
    // get() rethrows anything the load threw on the reader thread.
    outcome.states = result.get();
    return outcome;
}

struct BadFileCase {
    std::string name;
    // Creates the bad file at the given path, so its parent folder must already exist.
    std::function<void(const std::filesystem::path&)> make;
    // What the warning says about the file.
    std::string why;
    // Whether saving can put a file in its place.
    bool replaceable = true;
};

void PrintTo(const BadFileCase& c, std::ostream* out) { *out << c.name; }

void write_text(const std::filesystem::path& file, std::string_view text) { std::ofstream(file) << text; }

// The text is captured by value so that it outlives this call and each test can write it again.
std::function<void(const std::filesystem::path&)> holding(std::string text) {
    return [text](const std::filesystem::path& file) { write_text(file, text); };
}

class BadWindowStateFile : public WindowStateFile, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadWindowStateFile, IsIgnoredWithOneWarningAndReplacedAtTheNextSave) {
    std::filesystem::create_directories(file.parent_path());
    GetParam().make(file);
    // Capture starts only once the bad file exists, so the records counted below come from the
    // load and the save.
    LogCapture log(orvenko::log::kCoreTarget);

    auto loaded = load_without_hanging(file);

    EXPECT_FALSE(loaded.blocked) << "the load waited on the file";
    EXPECT_TRUE(loaded.states.empty());
    auto records = log.records();
    // A bad file must give exactly one warning, and it must be at warn level.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, spdlog::level::warn);
    EXPECT_THAT(records[0].text, HasSubstr("window state " + file.string() + " ignored: "));
    EXPECT_THAT(records[0].text, HasSubstr(GetParam().why));

    // The save must succeed over whatever the bad file was, except where replaceable says
    // otherwise.
    save_window_states(file, kSaved, kBoth);

    if (GetParam().replaceable) {
        EXPECT_EQ(load_window_states(file, kBoth), kSaved);
    } else {
        records = log.records();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[1].level, spdlog::level::warn);
        EXPECT_THAT(records[1].text, HasSubstr("cannot save the window state to " + file.string()));
        EXPECT_TRUE(std::filesystem::is_directory(file));
    }
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadWindowStateFile,
    ::testing::Values(BadFileCase{"directory", [](const auto& file) { std::filesystem::create_directory(file); },
                                  "a directory", false},
                      BadFileCase{"fifo", [](const auto& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }, "a FIFO"},
                      BadFileCase{"symlink_loop",
                                  [](const auto& file) {
                                      // file points to other and other points back to file, so
                                      // resolving either one fails with the system's message for
                                      // too many link levels.
                                      auto other = file.string() + ".other";
                                      std::filesystem::create_symlink(other, file);
                                      std::filesystem::create_symlink(file, other);
                                  },
                                  "Too many levels of symbolic links"},
                      // What this case really exercises: a regular file whose open() the system refuses.
                      BadFileCase{"unreadable",
                                  [](const auto& file) {
                                      // The content is a valid object, so the only thing that can
                                      // make the load fail is open() being refused once every
                                      // permission bit is cleared.
                                      write_text(file, R"({"main": {"width": 900, "height": 600}})");
                                      std::filesystem::permissions(file, std::filesystem::perms::none);
                                  },
                                  "Permission denied"},
                      BadFileCase{"blanks_200_mb",
                                  [](const auto& file) {
                                      // Two hundred mebibytes of spaces are legal JSON whitespace
                                      // before a valid object, so only a size limit can reject
                                      // this file.
                                      std::ofstream out(file);
                                      const std::string blanks(1 << 20, ' ');
                                      for (int i = 0; i < 200; ++i) out << blanks;
                                      out << R"({"main": {"width": 900, "height": 600}})";
                                  },
                                  "larger than"},
                      BadFileCase{"empty", holding(""), "not JSON"},
                      BadFileCase{"truncated_json", holding(R"({"main": {"width": 1100)"), "not JSON"},
                      BadFileCase{"not_json", holding("not json"), "not JSON"},
                      BadFileCase{"an_array", holding(R"([{"main": {"width": 1100, "height": 740}}])"),
                                  "not a JSON object"},
                      BadFileCase{"a_string", holding(R"("main")"), "not a JSON object"}),
    [](const auto& info) { return info.param.name; });

// "main" loses its string width and its fractional height but keeps x and y, and "cook" is not an
// object, so it is dropped whole. For "quickadd", width is 2^32 + 480 and height is one below the
// smallest int, so both are dropped. Its x and y sit exactly at the int limits, so they are kept.
TEST_F(WindowStateFile, ValuesOfTheWrongKindOrOutOfRangeAreDropped) {
    std::filesystem::create_directories(file.parent_path());
    write_text(file, R"({"main": {"width": "wide", "height": 740.5, "x": 10, "y": 20}, "cook": 7,
        "quickadd": {"width": 4294967776, "height": -2147483649, "x": 2147483647, "y": -2147483648}})");

    auto quickadd = placed(2147483647, -2147483648);
    EXPECT_EQ(load_window_states(file, kBoth), (WindowStates{{"main", placed(10, 20)}, {"quickadd", quickadd}}));
}

}  // namespace
