// Start at login on the desktop's own terms: the entry in a real autostart folder, read back by
// real readers of autostart entries (dex, and GLib's launcher through `gio launch`), and the
// commands' answers when the folder cannot be written. Also the web-view runtime check on this
// machine, which has the runtime.

#include "platform/autostart.h"
#include "app/app_spec.h"
#include "app/dispatch.h"
#include "core/core.h"
#include "core/startup.h"
#include "core/tray.h"
#include "tests/support/command_call.h"
#include "tests/support/recording_app.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using test_support::make_call;
using test_support::RecordingApp;
using test_support::Reply;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Root writes into read-only folders regardless; these tests need the permissions to hold, so the
// process gives up the capabilities that override them, before any thread exists.
const bool kPermissionsHold = [] {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
        data[capability / 32].effective &= ~(1u << (capability % 32));
    return syscall(SYS_capset, &header, data) == 0;
}();

std::string run_command(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        pclose(pipe);
    }
    return output;
}

std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::set<std::string> listing(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

class StartAtLogin : public ::testing::Test {
protected:
    StartAtLogin() {
        fs::create_directories(empty_dirs);
        setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
        core->product = pavlune::make_product();
        app->state().manage(core);
    }
    ~StartAtLogin() override {
        // Read-only folders must be writable again for the temporary folder to go.
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(temp.path(), ignored))
            if (entry.is_directory(ignored)) fs::permissions(entry.path(), fs::perms::owner_all, ignored);
        unsetenv("XDG_CONFIG_HOME");
    }

    Reply command(const std::string& name, const std::string& payload = "{}") {
        auto pending = make_call(name, payload, app);
        EXPECT_TRUE(pavlune::invoke_dispatch(pending.call));
        auto reply = pending.sink->wait();
        EXPECT_TRUE(reply.has_value()) << name << " was never settled";
        // The task lets go of the application after settling; the last hold must stay the test's,
        // or the runtime would be torn down from one of its own threads.
        for (int i = 0; i < 1000 && app.use_count() > 1; ++i) usleep(1000);
        return reply.value_or(Reply{false, "null"});
    }

    // What dex would start at login, looking at this session's autostart folder only.
    std::string dex_dry_run() {
        return run_command("XDG_CONFIG_HOME=" + shell_quoted(config_home.string()) +
                           " XDG_CONFIG_DIRS=" + shell_quoted(empty_dirs.string()) + " dex --autostart --dry-run 2>&1");
    }

    test_support::TempFolder temp;
    fs::path config_home = temp.path() / "config";
    fs::path autostart = config_home / "autostart";
    fs::path entry = autostart / "Orvenko_pavlune.desktop";
    fs::path empty_dirs = temp.path() / "no-system-config";
    std::shared_ptr<RecordingApp> app = std::make_shared<RecordingApp>();
    std::shared_ptr<orvenko::Core> core = std::make_shared<orvenko::Core>();
};

const Reply kOn{true, "true"};
const Reply kOff{true, "false"};

TEST_F(StartAtLogin, OnOffAndOffAgainAsTheSessionSeesIt) {
    auto program = platform::running_program();
    ASSERT_TRUE(program) << program.error().message;
    EXPECT_EQ(command("startup_get"), kOff) << "no folder yet is off";

    EXPECT_EQ(command("startup_set", R"({"enabled": true})"), kOn);
    EXPECT_THAT(read_text(entry), HasSubstr("Exec=\"" + program->string() + "\" --minimized\n"));
    EXPECT_THAT(dex_dry_run(), HasSubstr("Executing command: " + program->string() + " --minimized"));
    EXPECT_EQ(command("startup_get"), kOn);

    EXPECT_EQ(command("startup_set", R"({"enabled": false})"), kOff);
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_THAT(dex_dry_run(), Not(HasSubstr("Executing command")));
    EXPECT_EQ(command("startup_get"), kOff);
    EXPECT_EQ(command("startup_set", R"({"enabled": false})"), kOff) << "a missing entry is no error";
}

// The tray was built at start-up; a page switches start at login afterwards. With no session bus
// here the tray has no host, but its menu keeps the marks a host would read.
TEST_F(StartAtLogin, APagesSwitchShowsOnTheTraysCheckItemAndAFailedOneLeavesIt) {
    auto tray = orvenko::build_tray(app, *core);
    ASSERT_TRUE(tray) << tray.error().message;
    const auto mark = [&] { return (*tray)->checked("autostart").value_or(false); };
    ASSERT_FALSE(mark());

    std::ofstream(config_home) << "a file where the folder would be\n";
    EXPECT_FALSE(command("startup_set", R"({"enabled": true})").ok);
    EXPECT_FALSE(mark());
    fs::remove(config_home);

    EXPECT_EQ(command("startup_set", R"({"enabled": true})"), kOn);
    EXPECT_TRUE(mark());
    EXPECT_EQ(command("startup_set", R"({"enabled": false})"), kOff);
    EXPECT_FALSE(mark());
}

// The tray reads the registration as it is built, and each switch of its own is done once the
// handler returns, the mark showing the state in force.
TEST_F(StartAtLogin, TheTraysItemShowsTheEntryFoundAtItsBuildAndEachOfItsSwitchesAtOnce) {
    ASSERT_EQ(command("startup_set", R"({"enabled": true})"), kOn);
    auto tray = orvenko::build_tray(app, *core);
    ASSERT_TRUE(tray) << tray.error().message;
    EXPECT_EQ((*tray)->checked("autostart"), true) << "the entry made before the start";

    for (bool chosen : {false, true, false}) {
        SCOPED_TRACE(chosen ? "on" : "off");
        // The menu ticks the item itself as it is chosen.
        EXPECT_TRUE((*tray)->set_checked("autostart", chosen));
        orvenko::on_tray_menu(app, **tray, "autostart");
        EXPECT_EQ(fs::exists(entry), chosen);
        EXPECT_EQ((*tray)->checked("autostart"), chosen);
    }
}

// Whatever lies at the entry's path instead of a file is no entry: off, and never something to
// wait on.
struct NotAnEntryCase {
    const char* what;
    void (*make)(const fs::path& entry, const fs::path& elsewhere);
};

class StartAtLoginNotAnEntry : public StartAtLogin, public ::testing::WithParamInterface<NotAnEntryCase> {};

TEST_P(StartAtLoginNotAnEntry, IsOffAndTheTraysItemStaysUnchecked) {
    fs::create_directories(autostart);
    GetParam().make(entry, temp.path());
    auto tray = orvenko::build_tray(app, *core);
    ASSERT_TRUE(tray) << tray.error().message;
    EXPECT_EQ((*tray)->checked("autostart"), false);
    EXPECT_EQ(command("startup_get"), kOff);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, StartAtLoginNotAnEntry,
    ::testing::Values(NotAnEntryCase{"fifo", [](const fs::path& entry,
                                                const fs::path&) { ASSERT_EQ(mkfifo(entry.c_str(), 0600), 0); }},
                      NotAnEntryCase{"link_to_a_fifo",
                                     [](const fs::path& entry, const fs::path& elsewhere) {
                                         ASSERT_EQ(mkfifo((elsewhere / "fifo").c_str(), 0600), 0);
                                         fs::create_symlink(elsewhere / "fifo", entry);
                                     }},
                      NotAnEntryCase{"folder",
                                     [](const fs::path& entry, const fs::path&) { fs::create_directory(entry); }},
                      NotAnEntryCase{"link_to_a_folder",
                                     [](const fs::path& entry, const fs::path& elsewhere) {
                                         fs::create_directory(elsewhere / "folder");
                                         fs::create_directory_symlink(elsewhere / "folder", entry);
                                     }},
                      NotAnEntryCase{"too_large",
                                     [](const fs::path& entry, const fs::path&) {
                                         std::ofstream(entry) << "[Desktop Entry]\nType=Application\nExec=/bin/true\n"
                                                              << std::string(70 * 1024, '#') << "\n";
                                     }}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(StartAtLogin, SwitchingNeedsTheEnabledArgument) {
    EXPECT_EQ(
        command("startup_set", "{}"),
        (Reply{
            false,
            R"("invalid args `enabled` for command `startup_set`: command startup_set missing required key enabled")"}));
    EXPECT_FALSE(fs::exists(autostart));
}

TEST_F(StartAtLogin, DexStartsAProgramWhosePathHasASpaceAndAQuote) {
    const std::string path = (temp.path() / "Kitchen's tools" / "pavlune").string();
    ASSERT_TRUE(platform::write_autostart_entry("Orvenko_pavlune", "Pavlune", {path, "--minimized"}));
    EXPECT_THAT(dex_dry_run(), HasSubstr("Executing command: " + path + " --minimized\n"));
}

// dex 0.9 keeps a backslash inside quotes (its own self-test fails on it: "\\$x" comes back as
// "\$x"), so a path that needs one is read back by GLib's launcher, which follows the desktop entry
// rules: it runs the entry, and the program it finds writes down what it was started as.
TEST_F(StartAtLogin, GLibStartsAProgramWhosePathHoldsEveryCharacterThatNeedsEscaping) {
    const fs::path folder = temp.path() / "it's a \"test\" $HOME `id` \\";
    const fs::path program = folder / "pavlune";
    const fs::path record = temp.path() / "started-as";
    fs::create_directories(folder);
    {
        std::ofstream script(program);
        script << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > " << shell_quoted(record.string()) << "\n";
    }
    fs::permissions(program, fs::perms::owner_all);
    ASSERT_TRUE(platform::write_autostart_entry("Orvenko_pavlune", "Pavlune", {program.string(), "--minimized"}));

    auto launched = run_command("gio launch " + shell_quoted(entry.string()) + " 2>&1");
    for (int i = 0; i < 100 && !fs::exists(record); ++i) usleep(50'000);
    EXPECT_EQ(read_text(record), program.string() + "\n--minimized\n") << launched << read_text(entry);
}

struct EntryCase {
    const char* what;
    const char* text;
    bool on;
};

class StartAtLoginEntries : public StartAtLogin, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(StartAtLoginEntries, CountAsOnOnlyWhenValidAndNotHidden) {
    fs::create_directories(autostart);
    std::ofstream(entry) << GetParam().text;
    EXPECT_EQ(orvenko::autostart_enabled("pavlune"), GetParam().on);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, StartAtLoginEntries,
    ::testing::Values(
        EntryCase{"valid", "[Desktop Entry]\nType=Application\nName=P\nExec=/bin/true\n", true},
        EntryCase{"shown", "[Desktop Entry]\nType=Application\nName=P\nExec=/bin/true\nHidden=false\n", true},
        EntryCase{"hidden", "[Desktop Entry]\nType=Application\nName=P\nExec=/bin/true\nHidden=true\n", false},
        EntryCase{"no command", "[Desktop Entry]\nType=Application\nName=P\n", false},
        EntryCase{"a link", "[Desktop Entry]\nType=Link\nName=P\nURL=https://example.org/\n", false},
        EntryCase{"not a key file", "Exec=/bin/true\n\x01\x02 nothing here\n", false}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& c : name)
            if (c == ' ') c = '_';
        return name;
    });

TEST_F(StartAtLogin, AnEntryThatLinksToAValidOneCountsAsOn) {
    fs::create_directories(autostart);
    std::ofstream(temp.path() / "kept-elsewhere.desktop")
        << "[Desktop Entry]\nType=Application\nName=P\nExec=/bin/true\n";
    fs::create_symlink(temp.path() / "kept-elsewhere.desktop", entry);
    EXPECT_EQ(orvenko::autostart_enabled("pavlune"), true);
}

class StartAtLoginUnwritable : public StartAtLogin {
protected:
    void SetUp() override {
        ASSERT_TRUE(kPermissionsHold) << "cannot give up the capabilities that override permissions";
    }
};

TEST_F(StartAtLoginUnwritable, AReadOnlyFolderGivesTheErrorAndKeepsItsFiles) {
    fs::create_directories(autostart);
    std::ofstream(autostart / "other.desktop") << "[Desktop Entry]\nType=Application\nName=O\nExec=/bin/true\n";
    fs::permissions(autostart, fs::perms::owner_read | fs::perms::owner_exec);

    auto refused = command("startup_set", R"({"enabled": true})");
    EXPECT_FALSE(refused.ok);
    EXPECT_THAT(refused.value().get<std::string>(), StartsWith("cannot write " + entry.string() + ": "));
    EXPECT_EQ(listing(autostart), std::set<std::string>{"other.desktop"}) << "no temporary file is left behind";
    EXPECT_EQ(command("startup_get"), kOff);
}

TEST_F(StartAtLoginUnwritable, AnEntryThatCannotBeDeletedIsNotReportedOff) {
    ASSERT_EQ(command("startup_set", R"({"enabled": true})"), kOn);
    fs::permissions(autostart, fs::perms::owner_read | fs::perms::owner_exec);

    auto refused = command("startup_set", R"({"enabled": false})");
    EXPECT_FALSE(refused.ok);
    EXPECT_THAT(refused.value().get<std::string>(), StartsWith("cannot delete " + entry.string() + ": "));
    EXPECT_EQ(command("startup_get"), kOn);
}

TEST_F(StartAtLoginUnwritable, AMissingFolderThatCannotBeMadeGivesTheError) {
    fs::create_directories(config_home);
    fs::permissions(config_home, fs::perms::owner_read | fs::perms::owner_exec);

    auto refused = command("startup_set", R"({"enabled": true})");
    EXPECT_FALSE(refused.ok);
    EXPECT_THAT(refused.value().get<std::string>(), StartsWith("cannot create " + autostart.string() + ": "));
    EXPECT_TRUE(fs::is_empty(config_home));
    EXPECT_EQ(command("startup_set", R"({"enabled": false})"), kOff);
}

TEST(WebViewRuntime, LoadsOnThisMachine) { EXPECT_TRUE(orvenko::webview2_installed()); }

}  // namespace
