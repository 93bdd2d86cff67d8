// Bringing windows forward and hiding them, and the window-event rules of start-up, on recorded
// windows.

#include "app/app_spec.h"
#include "core/deep_links.h"
#include "core/setup.h"
#include "core/startup.h"
#include "tests/support/recording_app.h"

#include <gtest/gtest.h>

namespace {

using shell::WindowEventKind;
using test_support::EmittedEvent;
using test_support::RecordingApp;
using Actions = std::vector<std::string>;

// A window other than main is shown before it is unminimized, which is the reverse of main's
// order.
const Actions kBroughtForward{"show", "unminimize", "set_focus"};

// show_main unminimizes before showing, while show_window shows first; each touches only its own
// window.
TEST(ShowWindows, MainIsUnminimizedBeforeItIsShown) {
    RecordingApp app;
    auto main = app.add_window("main");
    auto cook = app.add_window("cook");

    orvenko::show_main(app);
    orvenko::show_window(app, "cook");

    EXPECT_EQ(main->actions(), (Actions{"unminimize", "show", "set_focus"}));
    EXPECT_EQ(cook->actions(), kBroughtForward);
}

// Lookups are exact and case-sensitive: "Cook" does not find "cook". An absent window is skipped
// quietly, with no action on any other window.
TEST(ShowWindows, MissingLabelChangesNothing) {
    RecordingApp app;
    auto cook = app.add_window("cook");

    orvenko::show_main(app);
    orvenko::show_window(app, "quickadd");
    orvenko::show_window(app, "Cook");
    orvenko::toggle_window(app, "quickadd");

    EXPECT_TRUE(cook->actions().empty());
}

// Each answer is a Result, so either query can be made to fail independently of the other.
struct ToggleCase {
    std::string name;
    shell::Result<bool> visible;
    shell::Result<bool> focused;
    Actions expected;
};

void PrintTo(const ToggleCase& c, std::ostream* out) { *out << c.name; }

// A failed Result shared by the cases in which one window query errors.
const shell::Result<bool> kQueryFails = orvenko::fail("window is gone");

class ToggleWindow : public ::testing::TestWithParam<ToggleCase> {};

// Only a window that answers both visible and focused is hidden. Every other combination brings it
// forward, exactly as show_window does.
TEST_P(ToggleWindow, HidesOnlyAVisibleFocusedWindow) {
    RecordingApp app;
    auto quickadd = app.add_window("quickadd");
    quickadd->answer_visible(GetParam().visible);
    quickadd->answer_focused(GetParam().focused);

    orvenko::toggle_window(app, "quickadd");

    EXPECT_EQ(quickadd->actions(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Answers, ToggleWindow,
                         ::testing::Values(ToggleCase{"hidden", false, true, kBroughtForward},
                                           ToggleCase{"visible_behind_others", true, false, kBroughtForward},
                                           ToggleCase{"visible_and_focused", true, true, {"hide"}},
                                           // A query that fails counts as a no.
                                           ToggleCase{"visibility_unknown", kQueryFails, true, kBroughtForward},
                                           ToggleCase{"focus_unknown", true, kQueryFails, kBroughtForward}),
                         [](const auto& info) { return info.param.name; });

// The same rule runs on main's close, cook's close and main's focus loss. Only main's close is
// prevented, and that window is hidden instead.
TEST(HideMainOnClose, KeepsMainOpenAndHidesIt) {
    RecordingApp app;
    auto main = app.add_window("main");
    auto cook = app.add_window("cook");
    // The rule is registered for every window; it must pick out "main" by itself.
    main->on_event(orvenko::hide_main_on_close);
    cook->on_event(orvenko::hide_main_on_close);

    auto main_close = main->raise(WindowEventKind::CloseRequested);
    auto cook_close = cook->raise(WindowEventKind::CloseRequested);
    auto main_blur = main->raise(WindowEventKind::FocusLost);

    EXPECT_TRUE(main_close.prevent_close);
    EXPECT_FALSE(cook_close.prevent_close);
    EXPECT_FALSE(main_blur.prevent_close);
    EXPECT_EQ(main->actions(), (Actions{"hide"}));
    EXPECT_TRUE(cook->actions().empty());
}

// The rule is bound to the window it was given. A close request is not prevented, and gaining
// focus does nothing.
TEST(HideOnBlur, HidesOnLosingFocusOnly) {
    RecordingApp app;
    auto quickadd = app.add_window("quickadd");
    quickadd->on_event(orvenko::hide_on_blur(quickadd));

    auto close = quickadd->raise(WindowEventKind::CloseRequested);
    quickadd->raise(WindowEventKind::FocusGained);
    EXPECT_TRUE(quickadd->actions().empty());
    EXPECT_FALSE(close.prevent_close);

    quickadd->raise(WindowEventKind::FocusLost);
    EXPECT_EQ(quickadd->actions(), (Actions{"hide"}));
}

struct QuickAddCase {
    std::string name;
    bool visible_and_focused;
    Actions expected;
};

void PrintTo(const QuickAddCase& c, std::ostream* out) { *out << c.name; }

class QuickAddShortcut : public ::testing::TestWithParam<QuickAddCase> {};

// In both states the shortcut toggles quickadd and then emits "quickadd-focus" to the quickadd
// window alone, with a null payload; main is never touched.
TEST_P(QuickAddShortcut, TogglesThenTellsTheQuickAddPageOnly) {
    auto app = std::make_shared<RecordingApp>();
    auto main = app->add_window("main");
    auto quickadd = app->add_window("quickadd");
    quickadd->answer_visible(GetParam().visible_and_focused);
    quickadd->answer_focused(GetParam().visible_and_focused);

    pavlune::on_quick_add_shortcut(app);

    EXPECT_EQ(quickadd->actions(), GetParam().expected);
    EXPECT_TRUE(main->actions().empty());
    EXPECT_EQ(app->events(), (std::vector<EmittedEvent>{{"quickadd", "quickadd-focus", nullptr}}));
}

INSTANTIATE_TEST_SUITE_P(States, QuickAddShortcut,
                         ::testing::Values(QuickAddCase{"hidden", false, kBroughtForward},
                                           QuickAddCase{"in_front", true, {"hide"}}),
                         [](const auto& info) { return info.param.name; });

TEST(SecondInstance, BringsMainForward) {
    auto app = std::make_shared<RecordingApp>();
    auto main = app->add_window("main");

    // The arguments, including "--minimized", do not change the outcome: main gets the same
    // unminimize, show, focus sequence as show_main.
    orvenko::on_second_instance(app, {"pavlune", "--minimized"}, nullptr);

    EXPECT_EQ(main->actions(), (Actions{"unminimize", "show", "set_focus"}));
}

}  // namespace
