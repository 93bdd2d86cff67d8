// The set-up step on a recorded shell with a data folder of its own: what it registers, shows,
// announces and logs, and where it stops.

#include "app/app_spec.h"
#include "app/dispatch.h"
#include "base/log.h"
#include "config/app_context.h"
#include "core/setup.h"
#include "core/sqlite.h"
#include "tests/support/command_call.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_app.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>
#include <functional>

namespace {

using shell::WindowEventKind;
using test_support::EmittedEvent;
using test_support::LogCapture;
using test_support::LogRecord;
using test_support::RecordingApp;
using ::testing::Contains;
using ::testing::HasSubstr;
using Actions = std::vector<std::string>;

// The main window's order when shown, which differs from the order the cook and quick-add windows
// get.
const Actions kMainShown{"unminimize", "show", "set_focus"};
// Sent with no target window and a null payload.
const std::vector<EmittedEvent> kCoreReady{{std::nullopt, "core-ready", nullptr}};

// Every test gets windows main, cook and quickadd and a data folder path that does not exist yet.
class CoreSetup : public ::testing::Test {
protected:
    CoreSetup() {
        main = app->add_window("main");
        app->add_window("cook");
        quickadd = app->add_window("quickadd");
        app->set_app_data_dir(data_dir);
    }
    // The set-up starts the kitchen's job loops, which live until their runtime ends.
    ~CoreSetup() override { app->stop_runtime(); }

    // As the program's start-up makes it: the kitchen application's AppSpec and the configured version.
    shell::Result<void> run_setup() {
        // The jobs and ready hook are moved out of the spec into their own arguments, and the
        // version comes from the configured context.
        auto spec = pavlune::make_app_spec();
        auto context = config::make_app_context({}, "https://pavlune.orvenko.example");
        orvenko::CoreSetup setup(spec, std::string(context.identity.version), std::move(spec.jobs),
                                 std::move(spec.on_ready));
        return setup(app);
    }

    // Checks that a failed set-up left no trace: no Core, no shortcut, no quick-add rule, nothing
    // done to main and no events, so each failing step must come before all of these.
    void expect_set_up_stopped() {
        EXPECT_EQ(app->state().get<orvenko::Core>(), nullptr);
        EXPECT_TRUE(app->shortcuts().empty());
        EXPECT_EQ(quickadd->rule_count(), 0u);
        EXPECT_TRUE(main->actions().empty());
        EXPECT_TRUE(app->events().empty());
    }

    test_support::TempFolder temp;
    // Its parent does not exist yet either.
    std::filesystem::path data_dir = temp.path() / "xdg-data" / "com.orvenko.pavlune";
    std::shared_ptr<RecordingApp> app = std::make_shared<RecordingApp>();
    std::shared_ptr<test_support::FakeWindow> main;
    std::shared_ptr<test_support::FakeWindow> quickadd;
};

TEST_F(CoreSetup, RegistersTheCoreWithThePackageVersionAndAnnouncesReady) {
    ASSERT_TRUE(run_setup());

    // The folder is made along with its missing parent.
    EXPECT_TRUE(std::filesystem::is_directory(data_dir));
    auto core = app->state().get<orvenko::Core>();
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->data_dir, data_dir);
    EXPECT_EQ(main->actions(), kMainShown);
    EXPECT_EQ(app->events(), kCoreReady);

    // What the pages read, never the "0.1.0" the product starts with.
    auto pending = test_support::make_call("product_info", "{}", app);
    ASSERT_TRUE(pavlune::invoke_dispatch(pending.call));
    auto reply = pending.sink->reply();
    ASSERT_TRUE(reply && reply->ok);
    // The version comes from the string given to CoreSetup.
    EXPECT_EQ(reply->value()["version"], "0.2.1");
}

TEST_F(CoreSetup, ReusesAnExistingDataFolder) {
    std::filesystem::create_directories(data_dir);
    // A file already there must survive the set-up.
    std::ofstream(data_dir / "kept.txt") << "kept";

    ASSERT_TRUE(run_setup());

    EXPECT_TRUE(std::filesystem::exists(data_dir / "kept.txt"));
    EXPECT_NE(app->state().get<orvenko::Core>(), nullptr);
}

TEST_F(CoreSetup, TheDataFolderAndTheDatabaseAreTheUsersAlone) {
    namespace fs = std::filesystem;
    {
        LogCapture first_run(orvenko::log::kCoreTarget);
        ASSERT_TRUE(run_setup());
        // Owner-only access: read, write and execute for the folder, read and write for the
        // database, and the first run logs no note about widened access.
        EXPECT_EQ(fs::status(data_dir).permissions(), fs::perms::owner_all);
        EXPECT_EQ(fs::status(data_dir / "orvenko.sqlite").permissions(),
                  fs::perms::owner_read | fs::perms::owner_write);
        for (const auto& record : first_run.records())
            EXPECT_EQ(record.text.find("open to other users"), std::string::npos);
        // The old runtime stops before a fresh app takes its place, so the second run starts on a
        // clean shell with only a main window.
        app->stop_runtime();
        app = std::make_shared<RecordingApp>();
        main = app->add_window("main");
        app->set_app_data_dir(data_dir);
    }
    // A folder an earlier program left open.
    fs::permissions(data_dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    LogCapture log(orvenko::log::kCoreTarget);

    ASSERT_TRUE(run_setup());

    EXPECT_EQ(fs::status(data_dir).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(data_dir / "orvenko.sqlite").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // The set-up narrows the folder again and logs the path it narrowed.
    EXPECT_THAT(log.records(),
                Contains(LogRecord{spdlog::level::info,
                                   data_dir.string() + " was open to other users; now only its owner may use it"}));
}

// A command line, what main should see, and the events expected, by default only core-ready.
struct ArgsCase {
    std::vector<std::string> args;
    Actions main_actions;
    std::vector<EmittedEvent> events = kCoreReady;
};

// Names each case by its arguments, each in quotes.
void PrintTo(const ArgsCase& c, std::ostream* out) {
    for (const auto& arg : c.args) *out << '"' << arg << "\" ";
}

class MinimizedSwitch : public CoreSetup, public ::testing::WithParamInterface<ArgsCase> {};

TEST_P(MinimizedSwitch, OnlyTheExactArgumentKeepsMainHidden) {
    app->set_args(GetParam().args);

    ASSERT_TRUE(run_setup());

    EXPECT_EQ(main->actions(), GetParam().main_actions);
    EXPECT_EQ(app->events(), GetParam().events);
}

// Only the exact "--minimized" keeps main hidden; a different case, an "=value", a leading space
// or a single dash all show it, and a link argument shows it too, with the navigate event coming
// before core-ready.
INSTANTIATE_TEST_SUITE_P(Arguments, MinimizedSwitch,
                         ::testing::Values(ArgsCase{{"pavlune"}, kMainShown}, ArgsCase{{"pavlune", "--minimized"}, {}},
                                           // Following a link shows the main window all the same.
                                           ArgsCase{{"pavlune", "orvenko-pavlune://recipe/1", "--minimized"},
                                                    kMainShown,
                                                    {{std::nullopt, "navigate", "/recipe/1"}, kCoreReady[0]}},
                                           ArgsCase{{"pavlune", "--Minimized"}, kMainShown},
                                           ArgsCase{{"pavlune", "--minimized=1"}, kMainShown},
                                           ArgsCase{{"pavlune", " --minimized"}, kMainShown},
                                           ArgsCase{{"pavlune", "-minimized"}, kMainShown}));

TEST_F(CoreSetup, RegistersTheQuickAddShortcut) {
    LogCapture log(orvenko::log::kCoreTarget);

    ASSERT_TRUE(run_setup());

    auto shortcuts = app->shortcuts();
    ASSERT_EQ(shortcuts.size(), 1u);
    // The one shortcut requested, with its id and description.
    EXPECT_EQ(shortcuts[0].request.accelerator, "CmdOrCtrl+Shift+A");
    EXPECT_EQ(shortcuts[0].request.id, "quick-add");
    EXPECT_EQ(shortcuts[0].request.description, "Add to the shopping list");
    EXPECT_THAT(log.records(), Contains(LogRecord{spdlog::level::info, "hotkey registered: CmdOrCtrl+Shift+A"}));

    // A press toggles the hidden quick-add window into view and tells its page.
    quickadd->answer_visible(false);
    shortcuts[0].on_press();
    EXPECT_EQ(quickadd->actions(), (Actions{"show", "unminimize", "set_focus"}));
    auto events = app->events();
    // events[0] is core-ready from the set-up; the press adds the focus event aimed at quickadd.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1], (EmittedEvent{"quickadd", "quickadd-focus", nullptr}));
}

TEST_F(CoreSetup, ARefusedShortcutIsLoggedAndSetUpGoesOn) {
    LogCapture log(orvenko::log::kCoreTarget);
    // Every shortcut request is refused with this reason.
    app->refuse_shortcuts("keys held by another program");

    ASSERT_TRUE(run_setup());

    // A refused shortcut is only a warning: the Core, the main window and core-ready are all as on
    // a normal run.
    EXPECT_THAT(log.records(), Contains(LogRecord{spdlog::level::warn,
                                                  "hotkey CmdOrCtrl+Shift+A failed: keys held by another program"}));
    EXPECT_NE(app->state().get<orvenko::Core>(), nullptr);
    EXPECT_EQ(main->actions(), kMainShown);
    EXPECT_EQ(app->events(), kCoreReady);
}

// A desktop that asks the user answers after set-up; the answer is logged when it comes.
TEST_F(CoreSetup, AShortcutDecidedLaterIsLoggedWhenItIs) {
    // The whole core target is captured, not a sub-target, so any hotkey line would be seen.
    LogCapture log("orvenko_core");
    app->decide_shortcuts_later();

    ASSERT_TRUE(run_setup());
    EXPECT_EQ(app->events(), kCoreReady);
    auto hotkey_lines = [&] {
        std::vector<LogRecord> lines;
        for (const auto& record : log.records())
            if (record.text.starts_with("hotkey")) lines.push_back(record);
        return lines;
    };
    // No outcome yet, so set-up logs nothing about the hotkey.
    EXPECT_TRUE(hotkey_lines().empty());

    // The later outcome is a failure, and it is logged as the same warning a refusal gives.
    app->shortcuts()[0].on_outcome(orvenko::fail("the user declined it"));
    EXPECT_EQ(hotkey_lines(),
              (std::vector<LogRecord>{{spdlog::level::warn, "hotkey CmdOrCtrl+Shift+A failed: the user declined it"}}));
}

TEST_F(CoreSetup, QuickAddHidesWhenItLosesFocus) {
    ASSERT_TRUE(run_setup());

    // Gaining focus does nothing to the window.
    quickadd->raise(WindowEventKind::FocusGained);
    EXPECT_TRUE(quickadd->actions().empty());
    quickadd->raise(WindowEventKind::FocusLost);
    EXPECT_EQ(quickadd->actions(), (Actions{"hide"}));
}

// Without a quickadd window the set-up still succeeds and adds no focus rule to any other window.
TEST(CoreSetupWithoutQuickAdd, SkipsTheAutoHideLabel) {
    test_support::TempFolder temp;
    auto app = std::make_shared<RecordingApp>();
    auto main = app->add_window("main");
    app->set_app_data_dir(temp.path() / "data");
    auto spec = pavlune::make_app_spec();
    // The version is given directly, with no jobs and no ready hook.
    orvenko::CoreSetup setup(spec, "0.2.1", {}, std::nullopt);

    ASSERT_TRUE(setup(app));

    EXPECT_EQ(main->rule_count(), 0u);
    EXPECT_EQ(main->actions(), kMainShown);
    EXPECT_EQ(app->events(), kCoreReady);
}

TEST_F(CoreSetup, FailsWhenTheDataFolderCannotBeCreated) {
    // A plain file where a parent folder should be.
    std::ofstream(temp.path() / "xdg-data") << "not a folder";

    auto result = run_setup();

    ASSERT_FALSE(result);
    EXPECT_THAT(result.error().message, HasSubstr("cannot create " + data_dir.string()));
    // The folder failure comes before anything is registered.
    expect_set_up_stopped();
}

// A database that cannot be opened: the message says which file and what the user can do about it.
struct DatabaseCase {
    // Used as the case name in test output.
    const char* name;
    // Prepares the file; what it gives lives as long as the case runs (a connection holding a lock).
    std::function<std::shared_ptr<void>(const std::filesystem::path& file)> make;
    // The exact first line of the error message.
    const char* first_line;
    // Text the message must contain, telling the user what to do.
    const char* advice;
};

void PrintTo(const DatabaseCase& c, std::ostream* out) { *out << c.name; }

class CoreSetupDatabase : public CoreSetup, public ::testing::WithParamInterface<DatabaseCase> {};

TEST_P(CoreSetupDatabase, FailsNamingTheFileAndWhatToDo) {
    std::filesystem::create_directories(data_dir);
    const auto file = data_dir / "orvenko.sqlite";
    // Kept until the test ends, so a lock taken by the case lasts through the set-up.
    auto held = GetParam().make(file);

    auto result = run_setup();

    ASSERT_FALSE(result);
    const auto& message = result.error().message;
    // Only the first line is compared exactly; the file path and the advice may come anywhere in
    // the message.
    EXPECT_EQ(message.substr(0, message.find('\n')), GetParam().first_line);
    EXPECT_THAT(message, HasSubstr(file.string()));
    EXPECT_THAT(message, HasSubstr(GetParam().advice));
    expect_set_up_stopped();
}

INSTANTIATE_TEST_SUITE_P(
    Files, CoreSetupDatabase,
    ::testing::Values(DatabaseCase{"random_bytes",
                                   [](const auto& file) {
                                       // 4096 copies of one byte, which sqlite will not take as a
                                       // database.
                                       std::ofstream(file, std::ios::binary) << std::string(4096, '\x5a');
                                       // Nothing needs to stay alive for this case.
                                       return nullptr;
                                   },
                                   "file is not a database",
                                   "move that file, with the orvenko.sqlite-wal and orvenko.sqlite-shm files beside it "
                                   "if there are any, to another folder"},
                      // Another program keeps the file locked for longer than the set-up waits.
                      DatabaseCase{
                          "locked_by_another_program",
                          [](const auto& file) -> std::shared_ptr<void> {
                              // A second connection creates the file and a table, then opens an
                              // exclusive transaction it never ends, so it holds the lock.
                              auto other = orvenko::sqlite::Connection::open(
                                  file, {.open_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE});
                              EXPECT_TRUE(other && other->execute_batch("CREATE TABLE t (x); BEGIN EXCLUSIVE"));
                              // Moved into a shared_ptr so the lock outlives this lambda; null if
                              // opening failed.
                              return other ? std::make_shared<orvenko::sqlite::Connection>(std::move(*other)) : nullptr;
                          },
                          "database is locked", "Another program is using"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CoreSetup, FailsWhenNoDataFolderIsKnown) {
    // The data folder lookup itself fails, and its message is passed through unchanged.
    app->set_app_data_dir(orvenko::fail("no user data folder is known"));

    auto result = run_setup();

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "no user data folder is known");
    expect_set_up_stopped();
}

}  // namespace
