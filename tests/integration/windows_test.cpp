// The real program's windows in a private desktop session, on a bare display and under a real
// window manager: their sizes and limits, where saved state puts them, closing, focus and the
// global shortcut.

#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <thread>

#include "app_process.h"
#include "tests/support/temp_folder.h"
#include "x11.h"

namespace test_support {
namespace {

constexpr const char* kMain = "Pavlune";
constexpr const char* kQuickAdd = "Pavlune — Add to list";
constexpr const char* kReady = "hotkey registered: CmdOrCtrl+Shift+A";
// The virtual screen of scripts/gui-session.
constexpr int kScreenWidth = 1400, kScreenHeight = 900;

std::string shown(const char* title) {
    std::string id;
    eventually([&] {
        auto ids = windows_titled(title, true);
        if (!ids.empty()) id = ids.front();
        return !id.empty();
    });
    return id;
}

bool focused(const std::string& window) { return shell_output("xdotool getwindowfocus") == window; }

AppProcess::Options hearing_shortcuts() { return {.env = {kHearShortcuts}}; }

bool press_shortcut(AppProcess& app) { return press_until_heard(app, "ctrl+shift+a"); }

// What a user does to leave a window for another: a click on it under a window manager. A bare
// display has nobody to move the focus on a click, so the test moves it there itself.
void move_focus_to(const std::string& window) {
    if (under_window_manager())
        shell_output("xdotool mousemove --window " + window + " 40 40 click 1");
    else
        shell_output("xdotool windowfocus " + window);
}

TEST(Windows, ClosingTheMainWindowHidesIt) {
    AppProcess app({});
    ASSERT_TRUE(app.wait_for_log(kReady)) << app.log();
    auto main = shown(kMain);
    ASSERT_FALSE(main.empty());
    request_close(main);
    EXPECT_TRUE(eventually([] { return !window_visible(kMain); }));
    EXPECT_TRUE(app.running());
    EXPECT_FALSE(windows_titled(kMain, false).empty()) << "hidden, not destroyed";
}

// A desktop finds an X11 window's entry by its class, which the entry names as StartupWMClass: the
// entry's own id.
TEST(Windows, EveryWindowsClassIsTheDesktopEntrysId) {
    AppProcess app(hearing_shortcuts());
    ASSERT_TRUE(app.wait_for_log(kReady)) << app.log();
    ASSERT_FALSE(shown(kMain).empty());
    ASSERT_TRUE(press_shortcut(app)) << app.log();
    for (const char* title : {kMain, kQuickAdd}) {
        auto window = shown(title);
        ASSERT_FALSE(window.empty()) << title;
        EXPECT_EQ(window_class(window), (WindowClass{"com.orvenko.pavlune", "com.orvenko.pavlune"})) << title;
    }
}

TEST(Windows, TheShortcutShowsQuickAddAndHidesItAgainWhenItIsFocused) {
    AppProcess app(hearing_shortcuts());
    ASSERT_TRUE(app.wait_for_log(kReady)) << app.log();
    auto main = shown(kMain);
    ASSERT_FALSE(main.empty());
    // The main window takes the focus once it is shown, which on a loaded machine can come after the
    // first press and take it from quick add; a user presses the keys in the window already there.
    ASSERT_TRUE(eventually([&] { return focused(main); })) << app.log();

    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(press_shortcut(app)) << app.log();
        auto quickadd = shown(kQuickAdd);
        ASSERT_FALSE(quickadd.empty()) << app.log();
        EXPECT_TRUE(eventually([&] { return focused(quickadd); })) << "shown and focused";

        ASSERT_TRUE(press_shortcut(app)) << app.log();
        EXPECT_TRUE(eventually([] { return !window_visible(kQuickAdd); })) << "focused and visible: the press hides it";
        // Without a window manager the focus goes nowhere, and X drops key presses meanwhile.
        if (!under_window_manager()) move_focus_to(main);
    }
}

TEST(Windows, QuickAddHidesWhenTheUserTurnsToAnotherWindow) {
    AppProcess app(hearing_shortcuts());
    ASSERT_TRUE(app.wait_for_log(kReady)) << app.log();
    auto main = shown(kMain);
    ASSERT_FALSE(main.empty());

    ASSERT_TRUE(press_shortcut(app)) << app.log();
    auto quickadd = shown(kQuickAdd);
    ASSERT_FALSE(quickadd.empty()) << app.log();
    ASSERT_TRUE(eventually([&] { return focused(quickadd); }));
    move_focus_to(main);
    EXPECT_TRUE(eventually([] { return !window_visible(kQuickAdd); })) << "losing the focus hides it";
    EXPECT_TRUE(window_visible(kMain));
}

// Quick add, summoned from wherever the focus is, once it holds the focus. The keys come well after
// the page's own focus request, as a user's do.
std::string summon_quick_add(AppProcess& app) {
    if (!press_shortcut(app)) return "";
    auto quickadd = shown(kQuickAdd);
    if (quickadd.empty() || !eventually([&] { return focused(quickadd); })) return "";
    std::this_thread::sleep_for(300ms);
    return quickadd;
}

bool quick_add_hides() {
    bool hidden = eventually([] { return !window_visible(kQuickAdd); });
    // Without a window manager the focus goes nowhere, and X drops key presses meanwhile.
    if (!under_window_manager()) move_focus_to(shown(kMain));
    return hidden;
}

void type_item(const std::string& text) {
    shell_output("xdotool type --delay 40 '" + text + "' && xdotool key Return");
}

// However quick add was hidden last, the first key typed after the shortcut lands in its box, and an
// Escape pressed first closes it.
TEST(Windows, QuickAddTakesTheFirstKeyAfterEveryWayOfHidingIt) {
    AppProcess app(hearing_shortcuts());
    ASSERT_TRUE(app.wait_for_log(kReady)) << app.log();
    // Keys reach quick add's page only once it has loaded, which a loaded machine may take seconds for.
    ASSERT_TRUE(app.wait_for_log("[js] frontend booted /quickadd.html")) << app.log();
    auto main = shown(kMain);
    ASSERT_FALSE(main.empty());
    ASSERT_TRUE(eventually([&] { return focused(main); })) << app.log();
    std::vector<std::string> added;

    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_FALSE(summon_quick_add(app).empty()) << app.log();
        shell_output("xdotool key Escape");
        ASSERT_TRUE(quick_add_hides()) << "Escape closes it";

        ASSERT_FALSE(summon_quick_add(app).empty()) << app.log();
        shell_output("xdotool key Escape");
        ASSERT_TRUE(quick_add_hides()) << "the first key after an Escape close is an Escape that closes it";

        ASSERT_FALSE(summon_quick_add(app).empty()) << app.log();
        added.push_back("pear" + std::to_string(round));
        type_item(added.back());
        ASSERT_TRUE(quick_add_hides()) << "it hides after the add";
    }

    // After the hide that follows an add, after the shortcut's own hide and after losing the focus.
    ASSERT_FALSE(summon_quick_add(app).empty()) << app.log();
    ASSERT_TRUE(press_shortcut(app)) << app.log();
    ASSERT_TRUE(quick_add_hides()) << "the shortcut hides it";
    ASSERT_FALSE(summon_quick_add(app).empty()) << app.log();
    added.push_back("plum");
    type_item(added.back());
    ASSERT_TRUE(quick_add_hides());

    ASSERT_FALSE(summon_quick_add(app).empty()) << app.log();
    move_focus_to(main);
    ASSERT_TRUE(quick_add_hides()) << "turning to another window hides it";
    ASSERT_FALSE(summon_quick_add(app).empty()) << app.log();
    added.push_back("kiwi");
    type_item(added.back());
    ASSERT_TRUE(quick_add_hides());

    EXPECT_TRUE(eventually([&] { return stored_shopping_items(app) == added; }))
        << testing::PrintToString(stored_shopping_items(app));
}

TEST(Windows, AShortcutHeldByAnotherProgramIsAWarning) {
    KeyGrab grab(kControlMask | kShiftMask, "a");
    ASSERT_TRUE(grab.held());
    AppProcess app({});
    ASSERT_TRUE(app.wait_for_log("hotkey CmdOrCtrl+Shift+A failed: ")) << app.log();
    EXPECT_TRUE(eventually([] { return window_visible(kMain); })) << "start-up goes on";
}

struct SizeCase {
    const char* title;
    int width, height;
    SizeHints hints;
};

TEST(Windows, EachWindowOpensAtItsConfiguredSizeWithItsLimitsHoweverItIsShown) {
    const SizeCase cases[] = {
        {kMain, 1100, 740, {.min_width = 780, .min_height = 540}},
        {kQuickAdd, 480, 150, {.min_width = 480, .min_height = 150, .max_width = 480, .max_height = 150}},
    };
    AppProcess app(hearing_shortcuts());
    ASSERT_TRUE(app.wait_for_log(kReady)) << app.log();
    ASSERT_FALSE(shown(kMain).empty());

    // Quick add through the shortcut, as on a fresh start, and once more after it was hidden.
    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE("showing " + std::to_string(showing));
        ASSERT_TRUE(press_shortcut(app)) << app.log();
        ASSERT_FALSE(shown(kQuickAdd).empty()) << app.log();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.title);
            auto window = shown(c.title);
            auto hints = size_hints(window);
            EXPECT_EQ(hints.min_width, c.hints.min_width);
            EXPECT_EQ(hints.min_height, c.hints.min_height);
            EXPECT_EQ(hints.max_width, c.hints.max_width);
            EXPECT_EQ(hints.max_height, c.hints.max_height);
            auto size = geometry(window);
            EXPECT_EQ(size.width, c.width);
            EXPECT_EQ(size.height, c.height);
        }
        ASSERT_TRUE(press_shortcut(app)) << app.log();
        ASSERT_TRUE(eventually([] { return !window_visible(kQuickAdd); }));
        if (!under_window_manager()) move_focus_to(shown(kMain));
    }
}

struct SavedStateCase {
    const char* name;
    const char* main_state;
    // The saved position, when it must be restored; otherwise the window only has to be on screen.
    std::optional<std::pair<int, int>> restored_at;
};

void PrintTo(const SavedStateCase& c, std::ostream* out) { *out << c.name; }

class SavedWindowState : public ::testing::TestWithParam<SavedStateCase> {};

TEST_P(SavedWindowState, TheMainWindowOpensOnTheScreen) {
    TempFolder data_home;
    auto data_dir = data_home.path() / "com.orvenko.pavlune";
    std::filesystem::create_directories(data_dir);
    std::ofstream(data_dir / ".window-state.json") << R"({"main": )" << GetParam().main_state << "}";

    AppProcess app({.data_home = data_home.path()});
    ASSERT_TRUE(app.wait_for_log(kReady)) << app.log();
    auto main = shown(kMain);
    ASSERT_FALSE(main.empty());
    // The window manager frames and places the window after it is shown.
    std::this_thread::sleep_for(500ms);
    auto placed = geometry(main);

    // The content is on the screen and no larger than it; a window manager's frame comes on top.
    EXPECT_GE(placed.x, 0);
    EXPECT_GE(placed.y, 0);
    EXPECT_LT(placed.x, kScreenWidth);
    EXPECT_LT(placed.y, kScreenHeight);
    EXPECT_LE(placed.width, kScreenWidth);
    EXPECT_LE(placed.height, kScreenHeight);
    EXPECT_GE(placed.width, 780) << "the minimum holds";
    EXPECT_GE(placed.height, 540) << "the minimum holds";
    if (auto at = GetParam().restored_at) {
        // A window manager puts its frame where the window was; the content lies inside it.
        EXPECT_NEAR(placed.x, at->first, under_window_manager() ? 10 : 0);
        EXPECT_NEAR(placed.y, at->second, under_window_manager() ? 40 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, SavedWindowState,
    ::testing::Values(
        SavedStateCase{"on_screen", R"({"width": 900, "height": 600, "x": 120, "y": 60})", std::pair(120, 60)},
        SavedStateCase{"far_below_right", R"({"width": 900, "height": 600, "x": 5000, "y": 4000})", std::nullopt},
        SavedStateCase{"far_above_left", R"({"width": 900, "height": 600, "x": -3000, "y": -3000})", std::nullopt},
        SavedStateCase{"huge", R"({"width": 30000, "height": 30000, "x": 0, "y": 0})", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace test_support
