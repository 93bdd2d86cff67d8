// The real program in a private desktop session: start-up order, second launches and the ways it
// ends.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <csignal>
#include <fstream>
#include <functional>

#include "app_process.h"
#include "tests/support/temp_folder.h"
#include "x11.h"

namespace test_support {
namespace {

constexpr const char* kMain = "Pavlune";
constexpr const char* kCook = "Pavlune — Cook mode";
constexpr const char* kQuickAdd = "Pavlune — Add to list";
constexpr const char* kReady = "hotkey registered: CmdOrCtrl+Shift+A";

TEST(Startup, RunsItsStepsInOrderAndShowsOnlyTheMainWindow) {
    AppProcess app({});
    ASSERT_TRUE(app.wait_for_log(kReady)) << app.log();
    ASSERT_TRUE(app.wait_for_log("[js] frontend booted /index.html")) << app.log();
    auto log = app.log();
    auto data_dir = log.find("Pavlune data dir: " + (app.data_home() / "com.orvenko.pavlune").string());
    ASSERT_NE(data_dir, std::string::npos) << log;
    EXPECT_LT(data_dir, log.find(kReady));

    EXPECT_TRUE(eventually([] { return window_visible(kMain); }));
    EXPECT_FALSE(window_visible(kCook));
    EXPECT_FALSE(window_visible(kQuickAdd));
}

// The data folder as a start finds it: not there yet, or left open to others by an earlier program.
class StartupDataFolder : public ::testing::TestWithParam<bool> {};

TEST_P(StartupDataFolder, IsTheOwnersAloneAndOnlyAnOpenOneIsReported) {
    namespace fs = std::filesystem;
    const bool left_open = GetParam();
    TempFolder data_home_folder;
    const auto& data_home = data_home_folder.path();
    auto data_dir = data_home / "com.orvenko.pavlune";
    if (left_open) {
        fs::create_directory(data_dir);
        fs::permissions(data_dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    }

    AppProcess app({.data_home = data_home});
    const bool ready = app.wait_for_log(kReady);
    auto perms = fs::status(data_dir).permissions();
    auto log = app.log();

    ASSERT_TRUE(ready) << log;
    EXPECT_EQ(perms, fs::perms::owner_all);
    const std::string tightened = data_dir.string() + " was open to other users; now only its owner may use it";
    EXPECT_EQ(log.find(tightened) != std::string::npos, left_open) << log;
}

INSTANTIATE_TEST_SUITE_P(Folders, StartupDataFolder, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "left_open" : "fresh"; });

struct MinimizedCase {
    const char* argument;
    bool main_shown;
};

class StartupMinimized : public ::testing::TestWithParam<MinimizedCase> {};

TEST_P(StartupMinimized, OnlyTheExactSwitchKeepsTheMainWindowHidden) {
    AppProcess app({.args = {GetParam().argument}});
    ASSERT_TRUE(app.wait_for_log("[js] frontend booted /index.html")) << app.log();
    ASSERT_TRUE(app.wait_for_log(kReady)) << app.log();
    if (GetParam().main_shown) {
        EXPECT_TRUE(eventually([] { return window_visible(kMain); }));
    } else {
        std::this_thread::sleep_for(1s);
        EXPECT_FALSE(window_visible(kMain));
    }
}

INSTANTIATE_TEST_SUITE_P(Arguments, StartupMinimized,
                         ::testing::Values(MinimizedCase{"--minimized", false}, MinimizedCase{"--Minimized", true},
                                           MinimizedCase{"--minimized=1", true}, MinimizedCase{" --minimized", true}));

TEST(Startup, ASecondLaunchForwardsItsArgumentsAndExitsZero) {
    AppProcess first({.args = {"--minimized"}});
    ASSERT_TRUE(first.wait_for_log(kReady)) << first.log();

    AppProcess second({.args = {"hello", "two \"words\""}, .data_home = first.data_home()});
    EXPECT_EQ(second.wait_exit(10s), 0) << second.log();
    EXPECT_TRUE(
        first.wait_for_log("second instance: [\"" + AppProcess::program().string() + R"(", "hello", "two \"words\""])"))
        << first.log();
    EXPECT_EQ(second.log().find("data dir"), std::string::npos) << "the second process set nothing up";
    EXPECT_TRUE(eventually([] { return window_visible(kMain); })) << "a second launch shows the main window";
}

// A failing start shows its one window, a message, and waits for the user.
std::optional<std::string> the_message_of(AppProcess& app) {
    std::vector<std::string> windows;
    if (!eventually([&] { return !(windows = visible_windows_of(app.pid())).empty(); }, 20s)) return std::nullopt;
    EXPECT_EQ(windows.size(), 1u);
    EXPECT_EQ(shell_output("xdotool getwindowname " + windows.front()), kMain);
    EXPECT_TRUE(app.running()) << "the process waits for the user";
    return windows.front();
}

// The process ends once the user has closed the message.
std::optional<int> close_the_message_and_wait(AppProcess& app) {
    auto message = the_message_of(app);
    if (!message) return std::nullopt;
    request_close(*message);
    return app.wait_exit(10s);
}

// The first instance's UI thread is held busy (a switch of test builds) either before the second
// launch asks for it or while it takes the second launch's command line.
class SecondLaunchToABusyInstance : public ::testing::TestWithParam<const char*> {};

TEST_P(SecondLaunchToABusyInstance, EndsWithAnErrorInsteadOfRunningBesideIt) {
    const char* hold = GetParam();
    const bool held_from_the_start = std::string(hold) == "PAVLUNE_TEST_HOLD_UI_SECONDS";
    // Well past the second launch's 10 s, counted from when it asks: held from the start, the hold
    // also covers however long the second program takes to get that far on a loaded machine.
    const char* seconds = held_from_the_start ? "25" : "20";
    AppProcess first({.args = {"--minimized"}, .env = {{hold, seconds}}});
    ASSERT_TRUE(first.wait_for_log(held_from_the_start ? "holding the UI thread" : kReady)) << first.log();

    AppProcess second({.args = {"hello"}, .data_home = first.data_home()});
    auto status = close_the_message_and_wait(second);
    EXPECT_EQ(status, 2) << second.log();
    EXPECT_NE(second.log().find("cannot hand this launch over to the running instance: no answer within 10 s"),
              std::string::npos)
        << second.log();
    EXPECT_EQ(second.log().find("data dir"), std::string::npos) << "no second copy was set up";

    // Once the first instance answers again, later launches hand over as usual.
    ASSERT_TRUE(first.wait_for_log("UI thread released", 20s)) << first.log();
    AppProcess third({.args = {"again"}, .data_home = first.data_home()});
    EXPECT_EQ(third.wait_exit(10s), 0) << third.log();
    EXPECT_TRUE(first.wait_for_log("\"again\"]")) << first.log();
}

INSTANTIATE_TEST_SUITE_P(Holds, SecondLaunchToABusyInstance,
                         ::testing::Values("PAVLUNE_TEST_HOLD_UI_SECONDS", "PAVLUNE_TEST_HOLD_UI_ON_SECOND_LAUNCH"));

// Something in the data folder that the program reads as it starts, replaced by what no program
// would write there.
struct DataFileCase {
    const char* name;
    const char* path;  // in the data folder
    void (*make)(const std::filesystem::path& file);
    // The one warning about it, after the file's path.
    const char* warning;
};

void PrintTo(const DataFileCase& c, std::ostream* out) { *out << c.name; }

void make_fifo(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
}

class StartupWithABadDataFile : public ::testing::TestWithParam<DataFileCase> {};

TEST_P(StartupWithABadDataFile, StartsAtTheConfiguredSizesWithOneWarning) {
    TempFolder data_home;
    auto file = data_home.path() / "com.orvenko.pavlune" / GetParam().path;
    std::filesystem::create_directories(file.parent_path());
    GetParam().make(file);

    AppProcess app({.data_home = data_home.path()});
    const bool ready = app.wait_for_log(kReady) && app.wait_for_log_count("[js] frontend booted ", 3);
    std::vector<std::string> shown;
    if (ready) eventually([&] { return !(shown = windows_titled(kMain, true)).empty(); });
    auto log = app.log();

    ASSERT_TRUE(ready) << "the start went no further\n" << log;
    ASSERT_FALSE(shown.empty()) << log;
    auto placed = geometry(shown.front());
    EXPECT_EQ(placed.width, 1100);
    EXPECT_EQ(placed.height, 740);
    const std::string warning = file.string() + GetParam().warning;
    EXPECT_NE(log.find(warning), std::string::npos) << log;
    EXPECT_EQ(log.find(file.string()), log.rfind(file.string())) << "one warning\n" << log;
}

INSTANTIATE_TEST_SUITE_P(
    Files, StartupWithABadDataFile,
    ::testing::Values(DataFileCase{"state_directory", ".window-state.json",
                                   [](const auto& file) { std::filesystem::create_directory(file); },
                                   " ignored: it is a directory"},
                      DataFileCase{"state_fifo", ".window-state.json", make_fifo, " ignored: it is a FIFO"},
                      // The web view reads this one before it shows anything.
                      DataFileCase{"website_data_fifo", "webkit/mediakeys/v1/salt", make_fifo, ", which is"},
                      // A link to a folder elsewhere, which holds a FIFO of its own.
                      DataFileCase{"website_data_link", "webkit",
                                   [](const auto& file) {
                                       auto elsewhere = file.parent_path().parent_path() / "elsewhere";
                                       make_fifo(elsewhere / "fifo");
                                       std::filesystem::create_directory_symlink(elsewhere, file);
                                   },
                                   ", which is"}),
    [](const auto& info) { return std::string(info.param.name); });

// The autostart entry is read as the tray is built; what lies at its path cannot hold the start up.
class StartupWithAnAutostartEntryThatIsNoFile : public ::testing::TestWithParam<const char*> {};

TEST_P(StartupWithAnAutostartEntryThatIsNoFile, ShowsTheMainWindow) {
    namespace fs = std::filesystem;
    TempFolder config_folder;
    const auto& config_home = config_folder.path();
    auto entry = config_home / "autostart" / "Orvenko_pavlune.desktop";
    if (std::string(GetParam()) == "fifo") {
        make_fifo(entry);
    } else {
        make_fifo(config_home / "elsewhere" / "fifo");
        fs::create_directories(entry.parent_path());
        fs::create_symlink(config_home / "elsewhere" / "fifo", entry);
    }

    AppProcess app({.env = {{"XDG_CONFIG_HOME", config_home.string()}}});
    const bool ready = app.wait_for_log(kReady);
    const bool shown = ready && eventually([] { return window_visible(kMain); });
    const bool still_a_fifo = fs::is_fifo(entry);

    EXPECT_TRUE(ready) << app.log();
    EXPECT_TRUE(shown) << app.log();
    EXPECT_TRUE(still_a_fifo) << "reading the entry changes nothing";
}

INSTANTIATE_TEST_SUITE_P(Entries, StartupWithAnAutostartEntryThatIsNoFile, ::testing::Values("fifo", "link_to_fifo"),
                         [](const auto& info) { return std::string(info.param); });

TEST(Startup, WithoutASessionBusTheProgramRunsOnItsOwn) {
    AppProcess app({.env = {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pavlune-bus"}}});
    ASSERT_TRUE(app.wait_for_log(kReady)) << app.log();
    EXPECT_NE(app.log().find("single instance unavailable ("), std::string::npos) << app.log();
    EXPECT_TRUE(eventually([] { return window_visible(kMain); }));
}

// A set-up that fails writes its line and ends the process at once, with no dialog that would wait
// for the user and without touching what it could not open.
struct SetupFailureCase {
    const char* name;
    // Makes the data home the program is started with; returns the file that must stay as it was.
    std::function<std::filesystem::path(const std::filesystem::path& data_home)> prepare;
    // What the line says after "Failed to setup app: ", at least.
    std::function<std::string(const std::filesystem::path& kept)> says;
};

void PrintTo(const SetupFailureCase& c, std::ostream* out) { *out << c.name; }

class StartupSetupFailure : public ::testing::TestWithParam<SetupFailureCase> {};

TEST_P(StartupSetupFailure, WritesItsLineAndEndsAtOnceWithoutADialog) {
    TempFolder folder;
    const auto data_home = folder.path() / "data";
    const auto kept = GetParam().prepare(data_home);
    const std::string content = "this is not a database, and it must stay exactly as it is\n";
    { std::ofstream(kept, std::ios::binary) << content; }

    AppProcess app({.data_home = data_home});
    const auto status = app.wait_exit(20s);
    std::ifstream in(kept, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), {});

    EXPECT_EQ(status, 101) << app.log();
    const auto line = "Failed to setup app: " + GetParam().says(kept);
    EXPECT_NE(app.log().find(line), std::string::npos) << app.log();
    EXPECT_EQ(after, content);
}

INSTANTIATE_TEST_SUITE_P(Steps, StartupSetupFailure,
                         ::testing::Values(
                             // A file where the data home should be: no data folder can be made in it.
                             SetupFailureCase{"data_folder", [](const auto& data_home) { return data_home; },
                                              [](const auto&) { return std::string(); }},
                             SetupFailureCase{
                                 "database",
                                 [](const auto& data_home) {
                                     std::filesystem::create_directories(data_home / "com.orvenko.pavlune");
                                     return data_home / "com.orvenko.pavlune" / "orvenko.sqlite";
                                 },
                                 [](const auto& kept) {
                                     return "file is not a database\n\nPavlune could not open its database, " +
                                            kept.string() + ". To start afresh, move that file";
                                 }}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where no display can be opened the web-view runtime is not at fault, and nothing could show a
// dialog: the start-up failure is logged, one line on standard error says what is wrong, and the
// program ends with 1.
struct NoDisplayCase {
    const char* name;
    std::optional<std::string> display;
    const char* line;
};

void PrintTo(const NoDisplayCase& c, std::ostream* out) { *out << c.name; }

class StartupWithoutADisplay : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(StartupWithoutADisplay, LogsTheFailureWritesOneLineAndEndsWithOne) {
    AppProcess app({.env = {{"DISPLAY", GetParam().display}, {"WAYLAND_DISPLAY", std::nullopt}}});
    EXPECT_EQ(app.wait_exit(), 1);
    const std::string line = GetParam().line;
    const std::string logged = "orvenko_core: startup failed: " + line.substr(line.find(": ") + 2) + "\n";
    const auto log = app.log();
    ASSERT_TRUE(log.ends_with(logged + line + "\n")) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Displays, StartupWithoutADisplay,
    ::testing::Values(NoDisplayCase{"none_set", std::nullopt,
                                    "Pavlune: cannot open display: neither DISPLAY nor WAYLAND_DISPLAY is set"},
                      // No X server answers there.
                      NoDisplayCase{"unreachable", ":4711", "Pavlune: cannot open display \":4711\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Windows, APageWhoseWebProcessEndsIsLoadedAgain) {
    AppProcess app({});
    ASSERT_TRUE(app.wait_for_log_count("[js] frontend booted ", 3)) << app.log();
    shell_output("pkill -KILL -P " + std::to_string(app.pid()) + " -f WebKitWebProcess");
    EXPECT_TRUE(app.wait_for_log("loading its page again")) << app.log();
    EXPECT_TRUE(app.wait_for_log_count("[js] frontend booted /index.html", 2)) << app.log();
}

TEST(Exit, TerminationSignalEndsTheProgram) {
    AppProcess app({});
    ASSERT_TRUE(app.wait_for_log(kReady)) << app.log();
    kill(app.pid(), SIGTERM);
    EXPECT_TRUE(app.wait_exit(10s).has_value());
}

}  // namespace
}  // namespace test_support
