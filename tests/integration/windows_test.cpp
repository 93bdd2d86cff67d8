// The real program's windows in a private desktop session, on a bare display and under a real
// window manager: closing, focus and the global shortcut.

#include <gtest/gtest.h>

#include "app_process.h"
#include "x11.h"

namespace pavlune::testing {
namespace {

constexpr const char* kMain = "Pavlune";
constexpr const char* kQuickAdd = "Pavlune — Add to list";
constexpr const char* kReady = "hotkey registered: CmdOrCtrl+Shift+A";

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

void press_shortcut() { shell_output("xdotool key ctrl+shift+a"); }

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

TEST(Windows, TheShortcutShowsQuickAddAndHidesItAgainWhenItIsFocused) {
    AppProcess app({});
    ASSERT_TRUE(app.wait_for_log(kReady)) << app.log();
    auto main = shown(kMain);
    ASSERT_FALSE(main.empty());

    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        press_shortcut();
        auto quickadd = shown(kQuickAdd);
        ASSERT_FALSE(quickadd.empty()) << app.log();
        EXPECT_TRUE(eventually([&] { return focused(quickadd); })) << "shown and focused";

        press_shortcut();
        EXPECT_TRUE(eventually([] { return !window_visible(kQuickAdd); })) << "focused and visible: the press hides it";
        // Without a window manager the focus goes nowhere, and X drops key presses meanwhile.
        if (!under_window_manager()) move_focus_to(main);
    }
}

TEST(Windows, QuickAddHidesWhenTheUserTurnsToAnotherWindow) {
    AppProcess app({});
    ASSERT_TRUE(app.wait_for_log(kReady)) << app.log();
    auto main = shown(kMain);
    ASSERT_FALSE(main.empty());

    press_shortcut();
    auto quickadd = shown(kQuickAdd);
    ASSERT_FALSE(quickadd.empty()) << app.log();
    ASSERT_TRUE(eventually([&] { return focused(quickadd); }));
    move_focus_to(main);
    EXPECT_TRUE(eventually([] { return !window_visible(kQuickAdd); })) << "losing the focus hides it";
    EXPECT_TRUE(window_visible(kMain));
}

TEST(Windows, AShortcutHeldByAnotherProgramIsAWarning) {
    KeyGrab grab(kControlMask | kShiftMask, "a");
    ASSERT_TRUE(grab.held());
    AppProcess app({});
    ASSERT_TRUE(app.wait_for_log("hotkey CmdOrCtrl+Shift+A failed: ")) << app.log();
    EXPECT_TRUE(eventually([] { return window_visible(kMain); })) << "start-up goes on";
}

}  // namespace
}  // namespace pavlune::testing
