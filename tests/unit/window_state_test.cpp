// The window-state file: what a save writes is what a load gives back, limited to the kinds asked for.

#include "shell/gtk/window_state.h"
#include "shell/builder.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

namespace shell::gtk {

bool operator==(const SavedWindowState& a, const SavedWindowState& b) {
    return std::tie(a.width, a.height, a.x, a.y) == std::tie(b.width, b.height, b.x, b.y);
}

void PrintTo(const SavedWindowState& s, std::ostream* out) {
    auto print = [out](const char* name, const std::optional<int>& v) {
        *out << name << "=" << (v ? std::to_string(*v) : "none") << " ";
    };
    print("width", s.width);
    print("height", s.height);
    print("x", s.x);
    print("y", s.y);
}

}  // namespace shell::gtk

namespace {

using shell::gtk::load_window_states;
using shell::gtk::save_window_states;
using shell::gtk::SavedWindowState;
using shell::gtk::WindowStates;

SavedWindowState sized(int width, int height) {
    SavedWindowState state;
    state.width = width;
    state.height = height;
    return state;
}

SavedWindowState placed(int x, int y) {
    SavedWindowState state;
    state.x = x;
    state.y = y;
    return state;
}

constexpr unsigned kBoth = shell::kWindowSize | shell::kWindowPosition;

const WindowStates kSaved{
    {"main", {.width = 1100, .height = 740, .x = -20, .y = 35}},
    {"cook", {.width = 440, .height = 600, .x = 0, .y = 0}},
};

class WindowStateFile : public ::testing::Test {
protected:
    void write(std::string_view text) { std::ofstream(file) << text; }

    test_support::TempFolder temp;
    // The data folder may not exist yet when the program first exits.
    std::filesystem::path file = temp.path() / "data" / ".window-state.json";
};

TEST_F(WindowStateFile, RoundTripsSizeAndPosition) {
    save_window_states(file, kSaved, kBoth);

    EXPECT_EQ(load_window_states(file, kBoth), kSaved);
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
}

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

    ASSERT_TRUE(loaded.contains("main"));
    EXPECT_EQ(loaded["main"], GetParam().main);
}

INSTANTIATE_TEST_SUITE_P(Kinds, WindowStateKinds,
                         ::testing::Values(KindsCase{"size_saved", shell::kWindowSize, kBoth, sized(1100, 740)},
                                           KindsCase{"position_saved", shell::kWindowPosition, kBoth, placed(-20, 35)},
                                           KindsCase{"size_loaded", kBoth, shell::kWindowSize, sized(1100, 740)},
                                           KindsCase{"position_loaded", kBoth, shell::kWindowPosition, placed(-20, 35)},
                                           KindsCase{"nothing", 0, kBoth, {}}),
                         [](const auto& info) { return info.param.name; });

TEST_F(WindowStateFile, UnreadableFilesGiveNoState) {
    EXPECT_TRUE(load_window_states(file, kBoth).empty()) << "missing file";

    std::filesystem::create_directories(file.parent_path());
    for (std::string_view text : {"", "{\"main\": {\"width\": 1100", "not json", "[1, 2]", "\"main\""}) {
        write(text);
        EXPECT_TRUE(load_window_states(file, kBoth).empty()) << text;
    }
}

TEST_F(WindowStateFile, ValuesOfTheWrongKindAreDropped) {
    std::filesystem::create_directories(file.parent_path());
    write(R"({"main": {"width": "wide", "height": 740.5, "x": 10, "y": 20}, "cook": 7})");

    EXPECT_EQ(load_window_states(file, kBoth), (WindowStates{{"main", placed(10, 20)}}));
}

}  // namespace
