// The real program's tray icon as a tray host sees it: a recording StatusNotifierWatcher on the
// test's private bus takes the icon's registration, and the test, in the host's place, reads the
// icon and its dbusmenu menu and clicks on them.

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include "app_process.h"
#include "base/glib/ptr.h"
#include "bus_service.h"
#include "program_icon.h"
#include "recording_notifications.h"
#include "tray_host.h"
#include "tray_icon.h"
#include "x11.h"

namespace test_support {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMain = "Pavlune";
constexpr const char* kQuickAdd = "Pavlune — Add to list";
constexpr const char* kReady = "hotkey registered: CmdOrCtrl+Shift+A";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

class Tray : public ::testing::Test {
protected:
    // The program with a configuration folder of its own, where its autostart entry goes.
    std::unique_ptr<AppProcess> start(std::vector<std::string> args = {"--minimized"}, fs::path executable = {},
                                      fs::path data_home = {}) {
        auto app = std::make_unique<AppProcess>(
            AppProcess::Options{.args = std::move(args),
                                .env = {{"XDG_CONFIG_HOME", config_home.string()}, kHearShortcuts},
                                .data_home = std::move(data_home),
                                .executable = std::move(executable)});
        EXPECT_TRUE(app->wait_for_log(kReady)) << app->log();
        return app;
    }
    // The icon's service, once the watcher has heard of it.
    std::string registered(RecordingWatcher& with, std::size_t count = 1) {
        EXPECT_TRUE(eventually([&] { return with.items().size() >= count; })) << "the icon never registered";
        auto items = with.items();
        return items.empty() ? "" : items.back();
    }

    std::string temp = [] {
        std::string pattern = (fs::temp_directory_path() / "pavlune-tray.XXXXXX").string();
        return std::string(mkdtemp(pattern.data()));
    }();
    fs::path config_home = fs::path(temp) / "config";
    fs::path entry = config_home / "autostart" / "Orvenko_pavlune.desktop";

    ~Tray() override {
        std::error_code ignored;
        fs::remove_all(temp, ignored);
    }
};

TEST_F(Tray, ShowsItsIconAndMenuInOrderWithTheirTexts) {
    RecordingWatcher watcher;
    auto app = start();
    TrayIcon host(registered(watcher));

    EXPECT_EQ(host.text_property("Id"), "main");
    EXPECT_EQ(host.text_property("Title"), "Pavlune");
    auto tooltip = host.property("ToolTip");
    ASSERT_TRUE(tooltip);
    const char* tooltip_title = nullptr;
    g_variant_get_child(tooltip.get(), 2, "&s", &tooltip_title);
    EXPECT_STREQ(tooltip_title, "Pavlune");
    auto is_menu = host.property("ItemIsMenu");
    ASSERT_TRUE(is_menu);
    EXPECT_FALSE(g_variant_get_boolean(is_menu.get())) << "a left click activates, only the right click opens the menu";
    auto pixmaps = host.property("IconPixmap");
    ASSERT_TRUE(pixmaps);
    EXPECT_GT(g_variant_n_children(pixmaps.get()), 0u) << "the picture itself, for hosts without the theme's icon";

    std::vector<std::string> texts;
    for (const auto& entry : host.menu()) texts.push_back(entry.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Open Pavlune", "Get the browser extension", "Send a test notification",
                                               "---", "[ ] Start at login", "---", "Exit"}));
}

TEST_F(Tray, ALeftClickShowsTheMainWindowAndTheMenuButtonShowsNothing) {
    RecordingWatcher watcher;
    auto app = start();
    TrayIcon host(registered(watcher));
    host.item_method("ContextMenu");
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(window_visible(kMain));

    host.item_method("Activate");
    EXPECT_TRUE(eventually([] { return window_visible(kMain); }));
}

// The program runs from its build tree: its notification names the picture the build made, until
// the user's icon theme has the program's icon, as an install puts it there.
TEST_F(Tray, TheTestItemSendsTheTestNotificationWithTheProgramsIcon) {
    for (bool installed : {false, true}) {
        SCOPED_TRACE(installed ? "installed" : "from the build tree");
        const auto data_home = fs::path(temp) / (installed ? "installed" : "build-tree");
        if (installed) {
            const auto theme = data_home / "icons" / "hicolor" / "256x256" / "apps";
            fs::create_directories(theme);
            fs::copy_file(PAVLUNE_BUILD_ICON, theme / "com.orvenko.pavlune.png");
        }
        RecordingWatcher watcher;
        RecordingNotificationServer notifications;
        auto app = start({"--minimized"}, {}, data_home);
        TrayIcon host(registered(watcher));
        host.click("Send a test notification");
        ASSERT_TRUE(eventually([&] { return notifications.calls().size() == 1; })) << app->log();
        const auto call = notifications.calls()[0];
        EXPECT_EQ(call.app_name, "Pavlune");
        EXPECT_EQ(call.desktop_entry, "com.orvenko.pavlune");
        EXPECT_EQ(call.summary, "Pavlune");
        EXPECT_EQ(call.body, "Notifications are working. Alerts will look like this.");
        EXPECT_EQ(call.app_icon, program_icon_in_session(data_home, PAVLUNE_BUILD_ICON));
        if (installed) {
            EXPECT_EQ(call.app_icon, kProgramIconName);
        }
        EXPECT_EQ(call.sound_name, "message-new-instant");
        EXPECT_EQ(call.urgency, 1);
        EXPECT_FALSE(window_visible(kMain));
    }
}

TEST_F(Tray, TheCheckItemSwitchesStartAtLoginAndRevertsWhenItFails) {
    RecordingWatcher watcher;
    {
        auto app = start();
        TrayIcon host(registered(watcher));
        host.click("Start at login");
        EXPECT_TRUE(eventually([&] { return fs::exists(entry); }));
        EXPECT_EQ(host.menu().at(4).text, "[x] Start at login");
        host.click("Start at login");
        EXPECT_TRUE(eventually([&] { return !fs::exists(entry); }));
        EXPECT_EQ(host.menu().at(4).text, "[ ] Start at login");
    }
    {
        // An entry made elsewhere shows as checked at the next start, from the icon's first menu on.
        fs::create_directories(entry.parent_path());
        std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Pavlune\nExec=/bin/true\n";
        auto app = start();
        TrayIcon host(registered(watcher, 2));
        EXPECT_EQ(host.menu().at(4).text, "[x] Start at login") << app->log();
    }
    fs::remove_all(config_home);
    {
        // The autostart folder cannot be made: the warning, and the mark goes back.
        std::ofstream(config_home.string()) << "not a folder";
        auto app = start();
        TrayIcon host(registered(watcher, 3));
        host.click("Start at login");
        EXPECT_TRUE(app->wait_for_log("autostart: cannot create " + (config_home / "autostart").string()))
            << app->log();
        EXPECT_EQ(host.menu().at(4).text, "[ ] Start at login");
    }
}

TEST_F(Tray, ExitEndsTheProgramWithZeroAndSavesTheWindowState) {
    RecordingWatcher watcher;
    auto app = start({});
    TrayIcon host(registered(watcher));
    auto state_file = app->data_home() / "com.orvenko.pavlune" / ".window-state.json";
    ASSERT_FALSE(fs::exists(state_file));
    host.click("Exit");
    EXPECT_EQ(app->wait_exit(), 0) << app->log();
    EXPECT_TRUE(fs::exists(state_file));
}

TEST_F(Tray, ExitWritesTheWindowStateAfreshWhereTheStartFoundAFifo) {
    RecordingWatcher watcher;
    auto data_home = fs::path(temp) / "data";
    auto state_file = data_home / "com.orvenko.pavlune" / ".window-state.json";
    fs::create_directories(state_file.parent_path());
    ASSERT_EQ(mkfifo(state_file.c_str(), 0600), 0);
    AppProcess app({.env = {{"XDG_CONFIG_HOME", config_home.string()}}, .data_home = data_home});
    ASSERT_TRUE(app.wait_for_log(kReady)) << app.log();
    TrayIcon host(registered(watcher));

    host.click("Exit");

    EXPECT_EQ(app.wait_exit(), 0) << app.log();
    ASSERT_TRUE(fs::is_regular_file(state_file));
    std::ifstream in(state_file);
    std::string saved(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(saved.find(R"("main": {)"), std::string::npos) << saved;
    EXPECT_NE(saved.find(R"("width": )"), std::string::npos) << saved;
}

// The quick-add window, shown or hidden by the global shortcut; its X window once shown.
std::string toggle_quick_add(AppProcess& app) {
    if (!press_until_heard(app, "ctrl+shift+a")) return "";
    std::string id;
    eventually([&] {
        auto ids = windows_titled(kQuickAdd, true);
        id = ids.empty() ? "" : ids.front();
        return !id.empty();
    });
    return id;
}

nlohmann::json saved_state(const fs::path& file) {
    std::ifstream in(file);
    return nlohmann::json::parse(in, nullptr, false);
}

// A window hidden at the exit is saved where and as large as it was when last shown, not where GTK
// puts a window it does not show; one never shown keeps what was restored for it.
TEST_F(Tray, ExitSavesAHiddenWindowWhereItWasLastShownAndOneNeverShownAsItWasRestored) {
    RecordingWatcher watcher;
    auto data_home = fs::path(temp) / "data";
    auto state_file = data_home / "com.orvenko.pavlune" / ".window-state.json";
    fs::create_directories(state_file.parent_path());
    const nlohmann::json cook = {{"width", 420}, {"height", 560}, {"x", 700}, {"y", 200}};
    std::ofstream(state_file) << nlohmann::json{{"cook", cook}}.dump();
    {
        auto app = start({}, {}, data_home);
        TrayIcon host(registered(watcher));
        ASSERT_TRUE(eventually([] { return window_visible(kMain); })) << app->log();
        auto quick_add = toggle_quick_add(*app);
        ASSERT_FALSE(quick_add.empty()) << app->log();
        shell_output("xdotool windowmove " + quick_add + " 520 310");
        ASSERT_TRUE(eventually([&] {
            auto at = geometry(quick_add);
            return at.x == 520 && at.y == 310;
        }));
        ASSERT_TRUE(press_until_heard(*app, "ctrl+shift+a")) << app->log();
        ASSERT_TRUE(eventually([] { return !window_visible(kQuickAdd); })) << app->log();
        host.click("Exit");
        ASSERT_EQ(app->wait_exit(), 0) << app->log();
    }
    auto saved = saved_state(state_file);
    EXPECT_EQ(saved["quickadd"], (nlohmann::json{{"width", 480}, {"height", 150}, {"x", 520}, {"y", 310}})) << saved;
    EXPECT_EQ(saved["cook"], cook) << saved;

    // The next start opens it there.
    auto app = start({}, {}, data_home);
    ASSERT_TRUE(eventually([] { return window_visible(kMain); })) << app->log();
    auto quick_add = toggle_quick_add(*app);
    ASSERT_FALSE(quick_add.empty()) << app->log();
    auto at = geometry(quick_add);
    EXPECT_EQ(at.x, 520);
    EXPECT_EQ(at.y, 310);
}

TEST_F(Tray, TheIconComesBackWhenTheTrayHostRestarts) {
    std::string first;
    auto watcher = std::make_unique<RecordingWatcher>();
    auto app = start();
    first = registered(*watcher);
    watcher.reset();
    std::this_thread::sleep_for(300ms);
    watcher = std::make_unique<RecordingWatcher>();
    EXPECT_EQ(registered(*watcher), first);
    TrayIcon host(first);
    EXPECT_EQ(host.text_property("Id"), "main");
}

TEST_F(Tray, WithoutATrayHostTheProgramRunsOnAndWarnsOnce) {
    auto app = start();
    ASSERT_TRUE(app->wait_for_log("no tray icon: no tray host")) << app->log();
    EXPECT_TRUE(app->running());

    // A host that starts later gets the icon; one that leaves and comes back adds no warning.
    for (int round = 0; round < 2; ++round) {
        RecordingWatcher watcher;
        registered(watcher);
    }
    std::this_thread::sleep_for(300ms);
    auto log = app->log();
    EXPECT_EQ(log.find("no tray icon: "), log.rfind("no tray icon: ")) << log;
}

// The entry the check item writes starts the very program file, wherever it lies: GLib's launcher
// reads the entry and starts it, and the running instance hears from that second launch.
TEST_F(Tray, TheEntryStartsAProgramWhosePathHasASpaceAQuoteAndADollar) {
    auto folder = fs::path(temp) / "it's a \"test\" $HOME";
    fs::create_directories(folder);
    auto program = folder / "pavlune";
    fs::copy_file(AppProcess::program(), program);
    RecordingWatcher watcher;
    auto app = start({"--minimized"}, program);
    TrayIcon host(registered(watcher));

    host.click("Start at login");
    ASSERT_TRUE(eventually([&] { return fs::exists(entry); })) << app->log();
    shell_output("gio launch '" + entry.string() + "' 2>&1");
    std::string quoted = program.string();
    for (std::size_t at = quoted.find('"'); at != std::string::npos; at = quoted.find('"', at + 2))
        quoted.replace(at, 1, "\\\"");
    EXPECT_TRUE(app->wait_for_log("second instance: [\"" + quoted + "\", \"--minimized\"]")) << app->log();

    host.click("Start at login");
    EXPECT_TRUE(eventually([&] { return !fs::exists(entry); }));
}

// A real tray host: the Xfce panel with only its notification area, which is also the watcher. The
// test clicks on the icon the panel draws and walks the menu the panel pops up, as a user would.
class RealTrayHost : public Tray {
protected:
    void SetUp() override {
        if (std::system("command -v xfce4-panel >/dev/null") != 0) GTEST_SKIP() << "xfce4-panel is not installed";
        const char* session_config = std::getenv("XDG_CONFIG_HOME");
        ASSERT_NE(session_config, nullptr);
        auto channel = fs::path(session_config) / "xfce4" / "xfconf" / "xfce-perchannel-xml";
        fs::create_directories(channel);
        fs::copy_file(PAVLUNE_XFCE_PANEL_CONFIG, channel / "xfce4-panel.xml", fs::copy_options::overwrite_existing);
        panel = std::make_unique<AppProcess>(
            AppProcess::Options{.args = {"--disable-wm-check"}, .executable = "/usr/bin/xfce4-panel"});
        ASSERT_TRUE(eventually([] { return has_owner(kWatcherName); }, 20s)) << panel->log();
    }

    static bool has_owner(const char* name) {
        return shell_output(std::string("dbus-send --session --print-reply --dest=org.freedesktop.DBus "
                                        "/org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:") +
                            name)
                   .find("boolean true") != std::string::npos;
    }
    // The panel lists the icon once it has taken it; it draws it at the panel's left end.
    static bool icon_listed() {
        return shell_output(
                   "dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher "
                   "/StatusNotifierWatcher org.freedesktop.DBus.Properties.Get "
                   "string:org.kde.StatusNotifierWatcher string:RegisteredStatusNotifierItems")
                   .find("org.kde.StatusNotifierItem-") != std::string::npos;
    }
    static void click_icon(int button) { shell_output("xdotool mousemove 16 16 click " + std::to_string(button)); }

    std::unique_ptr<AppProcess> panel;
};

TEST_F(RealTrayHost, ALeftClickShowsTheMainWindowAndTheRightClickMenuSwitchesStartAtLogin) {
    auto app = start();
    ASSERT_TRUE(eventually(icon_listed)) << panel->log();
    std::this_thread::sleep_for(1s);

    // The menu's fourth item is "Start at login"; the separators are passed over.
    click_icon(3);
    std::this_thread::sleep_for(700ms);
    EXPECT_FALSE(window_visible(kMain)) << "the right click opens only the menu";
    shell_output("xdotool key Down Down Down Down Return");
    EXPECT_TRUE(eventually([&] { return fs::exists(entry); })) << app->log();

    click_icon(1);
    EXPECT_TRUE(eventually([] { return window_visible(kMain); })) << app->log();
}

}  // namespace
}  // namespace test_support
