// The real program on a Wayland compositor (headless sway, scripts/wayland-session) with the desktop
// portal's global shortcuts on the test's private bus: the binding made at start, quick add summoned
// by the portal's activations and typed into with real keys, what a portal that refuses, is stuck
// or is missing leaves of the program, and the window sizes kept between runs without the places
// that only an X11 session knows.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "app_process.h"
#include "recording_shortcuts_portal.h"
#include "sway.h"
#include "tests/support/temp_folder.h"
#include "tray_host.h"
#include "tray_icon.h"

namespace test_support {
namespace {

namespace fs = std::filesystem;
using Answer = RecordingShortcutsPortal::Answer;

constexpr const char* kMain = "Pavlune";
constexpr const char* kQuickAdd = "Pavlune — Add to list";
constexpr const char* kRegistered = "hotkey registered: CmdOrCtrl+Shift+A";
constexpr const char* kFailed = "hotkey CmdOrCtrl+Shift+A failed: ";

AppProcess::Options hearing_shortcuts(fs::path data_home = {}) {
    return {.env = {kHearShortcuts}, .data_home = std::move(data_home)};
}

// A press of the shortcut as the desktop reports it, once the program has heard it.
bool press_shortcut(AppProcess& app, RecordingShortcutsPortal& portal, const std::string& token = "") {
    const int heard = app.log_count(kShortcutHeard);
    portal.activate("quick-add", token);
    return app.wait_for_log_count(kShortcutHeard, heard + 1);
}

// Quick add, summoned from wherever the focus is, once it holds the focus. The keys come well after
// the page's own focus request, as a user's do.
bool summon_quick_add(AppProcess& app, RecordingShortcutsPortal& portal, const std::string& token = "") {
    if (!press_shortcut(app, portal, token) || !shown_and_focused(kQuickAdd)) return false;
    std::this_thread::sleep_for(300ms);
    return true;
}

TEST(Wayland, ThePortalBindsTheShortcutOnceAtStartUnderTheProgramsId) {
    RecordingShortcutsPortal portal;
    ASSERT_TRUE(portal.owned());
    AppProcess app({});
    ASSERT_TRUE(app.wait_for_log(kRegistered)) << windows_shown() << "\n" << app.log();
    ASSERT_TRUE(every_page_booted(app)) << windows_shown() << "\n" << app.log();

    EXPECT_EQ(portal.calls(), (std::vector<std::string>{"Register", "CreateSession", "BindShortcuts"}))
        << "the program says who it is before anything else";
    EXPECT_EQ(portal.registered_app_ids(), std::vector<std::string>{"com.orvenko.pavlune"});
    EXPECT_EQ(
        portal.bind_requests(),
        (std::vector<RecordingShortcutsPortal::Shortcut>{{"quick-add", "Add to the shopping list", "CTRL+SHIFT+a"}}));
    EXPECT_EQ(app.log_count("hotkey "), 1);
    EXPECT_TRUE(shown(kMain));
}

// However quick add was hidden last, the first key typed after the shortcut lands in its box, and an
// Escape pressed first closes it. Some activations carry a token from the desktop, as a compositor
// with focus-stealing prevention asks for; sway gives a newly shown window the keyboard either way.
TEST(Wayland, QuickAddSummonedByThePortalTakesTheKeysTypedInIt) {
    RecordingShortcutsPortal portal;
    AppProcess app(hearing_shortcuts());
    ASSERT_TRUE(app.wait_for_log(kRegistered)) << windows_shown() << "\n" << app.log();
    ASSERT_TRUE(every_page_booted(app)) << windows_shown() << "\n" << app.log();
    ASSERT_TRUE(shown_and_focused(kMain));
    std::vector<std::string> added;

    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(summon_quick_add(app, portal, "token-" + std::to_string(round))) << windows_shown() << "\n"
                                                                                     << app.log();
        wtype("", {"Escape"});
        ASSERT_TRUE(hidden(kQuickAdd)) << "Escape closes it";

        ASSERT_TRUE(summon_quick_add(app, portal)) << windows_shown() << "\n" << app.log();
        wtype("", {"Escape"});
        ASSERT_TRUE(hidden(kQuickAdd)) << "the first key after an Escape close is an Escape that closes it";

        ASSERT_TRUE(summon_quick_add(app, portal)) << windows_shown() << "\n" << app.log();
        added.push_back("pear" + std::to_string(round));
        wtype(added.back(), {"Return"});
        ASSERT_TRUE(hidden(kQuickAdd)) << "it hides after the add";
    }

    // After the shortcut's own hide, and after turning to another window.
    ASSERT_TRUE(summon_quick_add(app, portal)) << windows_shown() << "\n" << app.log();
    ASSERT_TRUE(press_shortcut(app, portal)) << windows_shown() << "\n" << app.log();
    ASSERT_TRUE(hidden(kQuickAdd)) << "a press while it is shown and focused hides it";
    ASSERT_TRUE(summon_quick_add(app, portal)) << windows_shown() << "\n" << app.log();
    added.push_back("plum");
    wtype(added.back(), {"Return"});
    ASSERT_TRUE(hidden(kQuickAdd));

    ASSERT_TRUE(summon_quick_add(app, portal)) << windows_shown() << "\n" << app.log();
    ASSERT_TRUE(sway_command("[title=\"^Pavlune$\"] focus"));
    ASSERT_TRUE(hidden(kQuickAdd)) << "turning to another window hides it";
    ASSERT_TRUE(summon_quick_add(app, portal)) << windows_shown() << "\n" << app.log();
    added.push_back("kiwi");
    wtype(added.back(), {"Return"});
    ASSERT_TRUE(hidden(kQuickAdd));

    EXPECT_TRUE(eventually([&] { return stored_shopping_items(app) == added; }))
        << testing::PrintToString(stored_shopping_items(app));
}

struct RefusalCase {
    const char* name;
    std::optional<Answer> portal;  // none: no portal on the bus at all
    const char* reason;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class PortalRefusal : public ::testing::TestWithParam<RefusalCase> {};

// One warning that says why, and the program runs on as if it had no shortcut.
TEST_P(PortalRefusal, IsOneWarningAndTheProgramRunsOn) {
    const auto& c = GetParam();
    std::optional<RecordingShortcutsPortal> portal;
    if (c.portal) portal.emplace(*c.portal);
    AppProcess app({});
    ASSERT_TRUE(every_page_booted(app)) << windows_shown() << "\n" << app.log();
    EXPECT_TRUE(shown(kMain)) << "nothing waits for the portal";
    ASSERT_TRUE(app.wait_for_log(std::string(kFailed) + c.reason)) << windows_shown() << "\n" << app.log();
    // Past the portal's time to answer, nothing more came.
    std::this_thread::sleep_for(6s);
    EXPECT_EQ(app.log_count("hotkey "), 1) << windows_shown() << "\n" << app.log();
    EXPECT_TRUE(app.running());
}

INSTANTIATE_TEST_SUITE_P(
    Portals, PortalRefusal,
    ::testing::Values(
        RefusalCase{"TheUserDeclines", Answer::Declines, "the user declined it"},
        RefusalCase{"OtherKeys", Answer::BindsOtherKeys, "the desktop bound it to Alt+Shift+Q instead"},
        RefusalCase{"NeverAnswers", Answer::NeverAnswers, "the desktop portal did not answer"},
        RefusalCase{"NoGlobalShortcuts", Answer::HasNoGlobalShortcuts,
                    "this desktop's portal offers no global shortcuts"},
        RefusalCase{"NoPortal", std::nullopt,
                    "no desktop portal runs on the session bus (xdg-desktop-portal with this desktop's backend)"}),
    [](const auto& info) { return info.param.name; });

// What the state file holds for one window.
nlohmann::json saved_state(const fs::path& data_home, const char* label) {
    std::ifstream file(data_home / "com.orvenko.pavlune" / ".window-state.json");
    auto state = nlohmann::json::parse(file, nullptr, false);
    return state.is_object() ? state.value(label, nlohmann::json()) : nlohmann::json();
}

// The tray's "Exit", the one end that saves the windows' state.
void exit_through_the_tray(AppProcess& app, RecordingWatcher& watcher) {
    ASSERT_TRUE(eventually([&] { return !watcher.items().empty(); })) << "the icon never registered";
    TrayIcon(watcher.items().back()).click("Exit");
    ASSERT_EQ(app.wait_exit(), 0) << windows_shown() << "\n" << app.log();
}

// The compositor places windows and tells no client where: sizes are kept, places are left alone.
TEST(Wayland, SizesComeBackAndNoPlaceIsWrittenThatTheCompositorNeverGave) {
    RecordingShortcutsPortal portal;
    RecordingWatcher watcher;
    TempFolder data_home;
    fs::create_directories(data_home.path() / "com.orvenko.pavlune");
    // Places that an X11 session saved.
    std::ofstream(data_home.path() / "com.orvenko.pavlune" / ".window-state.json")
        << R"({"main": {"width": 900, "height": 600, "x": 120, "y": 80}})";
    // Tiled, the window would be as large as its tile; floating, it has a size of its own.
    ASSERT_TRUE(sway_command("for_window [title=\"^Pavlune$\"] floating enable"));

    int width = 0, height = 0;
    {
        AppProcess app(hearing_shortcuts(data_home.path()));
        ASSERT_TRUE(app.wait_for_log(kRegistered)) << windows_shown() << "\n" << app.log();
        ASSERT_TRUE(eventually([] {
            auto main = sway_window(kMain);
            return main && main->floating && main->width == 900 && main->height == 600;
        })) << "the saved size";
        ASSERT_TRUE(sway_command("[title=\"^Pavlune$\"] resize set 1004 727, move position 200 150"));
        ASSERT_TRUE(eventually([&] {
            auto main = sway_window(kMain);
            if (!main || main->width == 900) return false;
            width = main->width, height = main->height;
            return true;
        }));
        // The program has heard of the new size by the time the compositor shows it.
        std::this_thread::sleep_for(500ms);
        exit_through_the_tray(app, watcher);
    }
    auto main = saved_state(data_home.path(), "main");
    EXPECT_EQ(main.value("width", 0), width);
    EXPECT_EQ(main.value("height", 0), height);
    EXPECT_EQ(main.value("x", -1), 120) << "the X11 session's place is left as it was";
    EXPECT_EQ(main.value("y", -1), 80);
    auto quickadd = saved_state(data_home.path(), "quickadd");
    EXPECT_FALSE(quickadd.contains("x") || quickadd.contains("y")) << quickadd.dump();

    AppProcess again(hearing_shortcuts(data_home.path()));
    ASSERT_TRUE(again.wait_for_log(kRegistered)) << again.log();
    EXPECT_TRUE(eventually([&] {
        auto shown_again = sway_window(kMain);
        return shown_again && shown_again->width == width && shown_again->height == height;
    })) << "the size comes back";
}

}  // namespace
}  // namespace test_support
