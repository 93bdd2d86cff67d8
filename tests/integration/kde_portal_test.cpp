// The real program on headless sway (scripts/wayland-session) beside KDE Plasma's global shortcuts
// as Debian ships them (scripts/kde-portal-session): the desktop portal's frontend, its KDE backend
// and kglobalaccel5 on the test's private bus, and real key presses on the X display where
// kglobalaccel grabs the keys. The program itself sees no X display: a press can reach it only as
// the portal's Activated.

#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app_process.h"
#include "sway.h"

namespace test_support {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMain = "Pavlune";
constexpr const char* kQuickAdd = "Pavlune — Add to list";
constexpr const char* kRegistered = "hotkey registered: CmdOrCtrl+Shift+A";
constexpr const char* kActivated = "shortcut pressed: quick-add";

std::string session_value(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string file_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the xdg-open stand-in was asked to open, one line each.
std::string opened_urls() { return file_text(session_value("PAVLUNE_XDG_OPEN_LOG")); }

// The object paths of kglobalaccel's groups of shortcuts, one per program, named after it.
std::string kglobalaccel_components() {
    return shell_output(
        "gdbus call --session --dest org.kde.kglobalaccel --object-path /kglobalaccel "
        "--method org.kde.KGlobalAccel.allComponents 2>&1");
}

// Everything a failure's message needs: the program's log, the windows, the KDE side's logs.
std::string state(const AppProcess& app) {
    std::string text = windows_shown() + "\nxdg-open asked for: " + opened_urls() + "\nprogram:\n" + app.log();
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(session_value("PAVLUNE_KDE_LOGS"), ignored))
        text += "\n" + entry.path().filename().string() + ":\n" + file_text(entry.path());
    return text;
}

// A real Ctrl+Shift+A on the KDE side's display, once the program has heard of it.
bool press_the_keys(AppProcess& app) {
    return press_until_heard(app, "ctrl+shift+a", session_value("PAVLUNE_KDE_DISPLAY"));
}

// Quick add, summoned by the keys, once it holds the keyboard focus. The keys typed into it come
// well after the page's own focus request, as a user's do.
bool summon_quick_add(AppProcess& app) {
    if (!press_the_keys(app) || !shown_and_focused(kQuickAdd)) return false;
    std::this_thread::sleep_for(300ms);
    return true;
}

TEST(KdePortal, TheDesktopBindsCtrlShiftAAtStartAndItsKeysShowAndHideQuickAdd) {
    AppProcess app({.env = {kHearShortcuts, {"DISPLAY", std::nullopt}}});
    ASSERT_TRUE(app.wait_for_log("hotkey ", 30s)) << state(app);
    ASSERT_EQ(app.log_count(kRegistered), 1) << state(app);
    // With no app id from outside a sandbox, the desktop names the shortcut's group after the session.
    EXPECT_NE(kglobalaccel_components().find("pavlune"), std::string::npos)
        << kglobalaccel_components() << " do not name the program";
    ASSERT_TRUE(every_page_booted(app)) << state(app);
    ASSERT_TRUE(shown_and_focused(kMain)) << state(app);

    const std::vector<std::string> items{"leeks", "crème fraîche", "2 limes"};
    std::vector<std::string> added;
    for (const auto& item : items) {
        SCOPED_TRACE("round " + std::to_string(added.size() + 1));
        ASSERT_TRUE(summon_quick_add(app)) << state(app);
        ASSERT_TRUE(press_the_keys(app)) << state(app);
        ASSERT_TRUE(hidden(kQuickAdd)) << "a press while it is shown and focused hides it\n" << state(app);
        ASSERT_TRUE(summon_quick_add(app)) << state(app);
        added.push_back(item);
        wtype(item, {"Return"});
        ASSERT_TRUE(hidden(kQuickAdd)) << "it hides after the add\n" << state(app);
    }

    // The desktop's portal restarts while its backend runs on, holding the old portal's session
    // under the name the new one is asked for.
    ASSERT_EQ(std::system(session_value("PAVLUNE_KDE_RESTART_PORTAL").c_str()), 0) << state(app);
    ASSERT_TRUE(app.wait_for_log(
        "hotkey CmdOrCtrl+Shift+A failed: the desktop portal ended; it is bound again when the portal is back"))
        << state(app);
    ASSERT_TRUE(app.wait_for_log_count(kRegistered, 2, 30s)) << state(app);
    ASSERT_TRUE(summon_quick_add(app)) << state(app);
    added.push_back("sorrel");
    wtype(added.back(), {"Return"});
    ASSERT_TRUE(hidden(kQuickAdd)) << state(app);

    EXPECT_TRUE(eventually([&] { return stored_shopping_items(app) == added; }))
        << testing::PrintToString(stored_shopping_items(app)) << "\n"
        << state(app);
    EXPECT_EQ(app.log_count(kActivated), app.log_count(kShortcutHeard))
        << "every press the program heard came as the portal's Activated\n"
        << state(app);
    EXPECT_EQ(app.log_count("hotkey "), 3) << "bound, lost once, bound again\n" << state(app);
    EXPECT_EQ(opened_urls(), "") << "no settings window was asked for";
}

}  // namespace
}  // namespace test_support
