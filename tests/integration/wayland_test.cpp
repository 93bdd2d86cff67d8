// The real program on a Wayland compositor (headless sway, scripts/wayland-session) with the desktop
// portal's global shortcuts on the test's private bus: the binding made at start, quick add summoned
// by the portal's activations and typed into with real keys, what a portal that refuses, is stuck
// or is missing leaves of the program, and the window sizes kept between runs without the places
// that only an X11 session knows.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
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
    const std::vector<RecordingShortcutsPortal::Shortcut> asked{
        {"quick-add", "Add to the shopping list", "CTRL+SHIFT+a"}};
    EXPECT_EQ(portal.session_requests(), asked) << "some desktops read the shortcuts only from the session's options";
    EXPECT_EQ(portal.bind_requests(), asked);
    EXPECT_EQ(portal.session_tokens(), std::vector<std::string>{"com_orvenko_pavlune"})
        << "the desktop keeps the user's choice under a name of the program's own";
    EXPECT_EQ(app.log_count("hotkey "), 1);
    EXPECT_TRUE(shown(kMain));
}

// A desktop that bound the shortcuts with the session would open its shortcut settings if asked
// again.
TEST(Wayland, ADesktopThatBindsWithTheSessionIsAskedNoMore) {
    RecordingShortcutsPortal portal(Answer::BindsWithTheSession);
    AppProcess app(hearing_shortcuts());
    ASSERT_TRUE(app.wait_for_log(kRegistered)) << windows_shown() << "\n" << app.log();
    ASSERT_TRUE(every_page_booted(app)) << windows_shown() << "\n" << app.log();
    EXPECT_EQ(portal.calls(), (std::vector<std::string>{"Register", "CreateSession"}));
    ASSERT_TRUE(summon_quick_add(app, portal)) << windows_shown() << "\n" << app.log();
    wtype("fig", {"Return"});
    ASSERT_TRUE(hidden(kQuickAdd));
    EXPECT_TRUE(eventually([&] { return stored_shopping_items(app) == std::vector<std::string>{"fig"}; }));
}

// Every window names the desktop entry as its application, as the compositor reads it.
TEST(Wayland, EveryWindowsAppIdIsTheDesktopEntrysId) {
    RecordingShortcutsPortal portal;
    AppProcess app(hearing_shortcuts());
    ASSERT_TRUE(app.wait_for_log(kRegistered)) << windows_shown() << "\n" << app.log();
    ASSERT_TRUE(every_page_booted(app)) << windows_shown() << "\n" << app.log();
    ASSERT_TRUE(summon_quick_add(app, portal)) << windows_shown() << "\n" << app.log();
    const auto windows = sway_windows();
    ASSERT_EQ(windows.size(), 2u) << windows_shown();
    for (const auto& window : windows) EXPECT_EQ(window.app_id, "com.orvenko.pavlune") << window.title;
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

constexpr const char* kPortalEnded = "the desktop portal ended; it is bound again when the portal is back";

// A portal that ends, as a crash or a restart of the desktop's service does, leaves the shortcut
// dead until a portal is back; the new one knows nothing of the old session and gets a new one.
TEST(Wayland, APortalThatRestartsBindsTheShortcutAgain) {
    std::optional<RecordingShortcutsPortal> portal(std::in_place);
    AppProcess app(hearing_shortcuts());
    ASSERT_TRUE(app.wait_for_log(kRegistered)) << windows_shown() << "\n" << app.log();
    ASSERT_TRUE(every_page_booted(app)) << windows_shown() << "\n" << app.log();

    portal.reset();
    ASSERT_TRUE(app.wait_for_log(std::string(kFailed) + kPortalEnded)) << app.log();
    portal.emplace();
    ASSERT_TRUE(app.wait_for_log_count(kRegistered, 2)) << app.log();
    EXPECT_EQ(portal->calls(), (std::vector<std::string>{"Register", "CreateSession", "BindShortcuts"}));
    ASSERT_TRUE(summon_quick_add(app, *portal)) << windows_shown() << "\n" << app.log();
    wtype("", {"Escape"});
    ASSERT_TRUE(hidden(kQuickAdd));

    portal.reset();
    portal.emplace();
    ASSERT_TRUE(app.wait_for_log_count(kRegistered, 3)) << app.log();
    ASSERT_TRUE(summon_quick_add(app, *portal)) << windows_shown() << "\n" << app.log();
    EXPECT_EQ(app.log_count(std::string(kFailed) + kPortalEnded), 2) << "once each time it is lost";
    EXPECT_EQ(app.log_count("hotkey "), 5) << app.log();
}

struct LatePortalCase {
    const char* name;
    std::optional<Answer> first;  // none: no portal on the bus at start
    const char* reason;
};

void PrintTo(const LatePortalCase& c, std::ostream* out) { *out << c.name; }

class LatePortal : public ::testing::TestWithParam<LatePortalCase> {};

// A start at login can come before the desktop's portal is up, or while it is still starting and
// answers nothing; the shortcut works from when a portal answers.
TEST_P(LatePortal, BindsTheShortcutWhenItComes) {
    const auto& c = GetParam();
    std::optional<RecordingShortcutsPortal> portal;
    if (c.first) portal.emplace(*c.first);
    AppProcess app(hearing_shortcuts());
    ASSERT_TRUE(app.wait_for_log(std::string(kFailed) + c.reason)) << windows_shown() << "\n" << app.log();
    portal.reset();
    portal.emplace();
    ASSERT_TRUE(app.wait_for_log(kRegistered)) << windows_shown() << "\n" << app.log();
    ASSERT_TRUE(every_page_booted(app)) << windows_shown() << "\n" << app.log();
    ASSERT_TRUE(summon_quick_add(app, *portal)) << windows_shown() << "\n" << app.log();
    EXPECT_EQ(app.log_count("hotkey "), 2) << app.log();
}

INSTANTIATE_TEST_SUITE_P(
    Portals, LatePortal,
    ::testing::Values(LatePortalCase{"NoneAtStart", std::nullopt,
                                     "no desktop portal runs on the session bus (xdg-desktop-portal with this "
                                     "desktop's backend)"},
                      LatePortalCase{"StuckAtStart", Answer::NeverAnswers, "the desktop portal did not answer"}),
    [](const auto& info) { return info.param.name; });

// A session the desktop closed is left: its activations count no more, and a new one is asked for.
TEST(Wayland, AClosedSessionIsLeftAndAnotherAskedFor) {
    RecordingShortcutsPortal portal;
    AppProcess app(hearing_shortcuts());
    ASSERT_TRUE(app.wait_for_log(kRegistered)) << windows_shown() << "\n" << app.log();
    ASSERT_TRUE(every_page_booted(app)) << windows_shown() << "\n" << app.log();

    portal.hold_sessions(true);
    portal.close_session();
    ASSERT_TRUE(
        app.wait_for_log(std::string(kFailed) + "the desktop closed the shortcut's session; it is asked for again"))
        << app.log();
    ASSERT_TRUE(eventually([&] { return portal.calls().size() == 5; }))
        << testing::PrintToString(portal.calls()) << " (Register and CreateSession again)";
    portal.activate("quick-add");
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(app.log_count(kShortcutHeard), 0) << "an activation of the closed session";
    EXPECT_FALSE(sway_window(kQuickAdd).has_value());

    portal.hold_sessions(false);
    ASSERT_TRUE(app.wait_for_log_count(kRegistered, 2)) << app.log();
    ASSERT_TRUE(summon_quick_add(app, portal)) << windows_shown() << "\n" << app.log();
    EXPECT_EQ(app.log_count("hotkey "), 3) << app.log();
}

// The user changed the keys in the desktop's settings: the log names the ones that now work.
TEST(Wayland, KeysTheUserChoseInTheDesktopAreLogged) {
    RecordingShortcutsPortal portal;
    AppProcess app(hearing_shortcuts());
    ASSERT_TRUE(app.wait_for_log(kRegistered)) << windows_shown() << "\n" << app.log();
    ASSERT_TRUE(every_page_booted(app)) << windows_shown() << "\n" << app.log();

    portal.change_trigger("quick-add", "Super+L");
    ASSERT_TRUE(app.wait_for_log(std::string(kFailed) + "the desktop bound it to Super+L instead")) << app.log();
    ASSERT_TRUE(summon_quick_add(app, portal)) << "it works with whatever keys the desktop bound\n" << app.log();
    wtype("", {"Escape"});
    ASSERT_TRUE(hidden(kQuickAdd));
    portal.change_trigger("quick-add", "Ctrl+Shift+A");
    ASSERT_TRUE(app.wait_for_log_count(kRegistered, 2)) << app.log();
    EXPECT_EQ(app.log_count("hotkey "), 3) << app.log();
}

// A token the compositor cannot take (a Wayland message holds 4 KiB) would end the connection, and
// the program with it; without it the window is shown with the press's time.
TEST(Wayland, AnActivationTokenThatIsNotAShortPrintableStringIsDropped) {
    RecordingShortcutsPortal portal;
    AppProcess app(hearing_shortcuts());
    ASSERT_TRUE(app.wait_for_log(kRegistered)) << windows_shown() << "\n" << app.log();
    ASSERT_TRUE(every_page_booted(app)) << windows_shown() << "\n" << app.log();
    for (const auto& token : {std::string(5000, 't'), std::string(1 << 20, 't'),
                              std::string("tok\x01"
                                          "en")}) {
        SCOPED_TRACE(token.size());
        ASSERT_TRUE(summon_quick_add(app, portal, token)) << windows_shown() << "\n" << app.log();
        wtype("", {"Escape"});
        ASSERT_TRUE(hidden(kQuickAdd));
    }
    EXPECT_TRUE(app.running());
}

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

// The compositor places windows and tells no client where: sizes are kept, places are left alone,
// also one that does not fit the outputs there are.
TEST(Wayland, SizesComeBackAndNoPlaceIsWrittenThatTheCompositorNeverGave) {
    RecordingShortcutsPortal portal;
    RecordingWatcher watcher;
    TempFolder data_home;
    fs::create_directories(data_home.path() / "com.orvenko.pavlune");
    // A place that an X11 session saved, where the window would stick out past the right edge of
    // the 1,400 px output.
    std::ofstream(data_home.path() / "com.orvenko.pavlune" / ".window-state.json")
        << R"({"main": {"width": 1100, "height": 600, "x": 1200, "y": 80}})";
    // Tiled, the window would be as large as its tile; floating, it has a size of its own.
    ASSERT_TRUE(sway_command("for_window [title=\"^Pavlune$\"] floating enable"));

    int width = 0, height = 0;
    {
        AppProcess app(hearing_shortcuts(data_home.path()));
        ASSERT_TRUE(app.wait_for_log(kRegistered)) << windows_shown() << "\n" << app.log();
        ASSERT_TRUE(eventually([] {
            auto main = sway_window(kMain);
            return main && main->floating && main->width == 1100 && main->height == 600;
        })) << "the saved size";
        ASSERT_TRUE(sway_command("[title=\"^Pavlune$\"] resize set 1004 727, move position 200 150"));
        ASSERT_TRUE(eventually([&] {
            auto main = sway_window(kMain);
            if (!main || main->width == 1100) return false;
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
    EXPECT_EQ(main.value("x", -1), 1200) << "the X11 session's place is left as it was";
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
