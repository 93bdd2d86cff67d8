#pragma once
// Runs the real program as a child process in the test's desktop session and reads its log.

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "tests/support/eventually.h"

namespace test_support {

using namespace std::chrono_literals;

class AppProcess {
public:
    struct Options {
        std::vector<std::string> args;
        // Variables to set (or, with an empty optional, to remove) in the child's environment.
        std::map<std::string, std::optional<std::string>> env;
        std::filesystem::path data_home;   // XDG_DATA_HOME; a fresh folder when empty
        std::filesystem::path executable;  // the program file to start; the build's when empty
    };

    explicit AppProcess(Options options);
    ~AppProcess();
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    // Waits until the log holds `text`; false on time-out or when the program ended first.
    bool wait_for_log(const std::string& text, std::chrono::milliseconds timeout = 20s);
    // Waits until the log holds `text` `count` times.
    bool wait_for_log_count(const std::string& text, int count, std::chrono::milliseconds timeout = 20s);
    std::string log() const;
    // How many times the log holds `text` so far.
    int log_count(const std::string& text) const;
    // Waits for the end; the exit status, or none on time-out.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout = 20s);
    bool running();
    pid_t pid() const { return m_pid; }
    const std::filesystem::path& data_home() const { return m_data_home; }

    static std::filesystem::path program();

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
    std::filesystem::path m_dir;
    std::filesystem::path m_data_home;
    std::filesystem::path m_log_file;
};

// Every page of the program (the main window's, the cook window's, quick add's) has loaded and said so.
bool every_page_booted(AppProcess& app);

// The texts of the program's shopping list, oldest first, as its database holds them.
std::vector<std::string> stored_shopping_items(const AppProcess& app);

// Runs a command line through the shell and returns what it printed on stdout (trimmed).
std::string shell_output(const std::string& command);

// X11 windows by exact title, visible ones only or all.
std::vector<std::string> windows_titled(const std::string& title, bool only_visible);
bool window_visible(const std::string& title);
// The visible windows of one process.
std::vector<std::string> visible_windows_of(pid_t pid);
// True when the session runs a window manager (scripts/gui-session --openbox).
bool under_window_manager();

// The debug line the program writes for each press of a global shortcut it hears, and the
// environment entry that lets it into the log.
inline constexpr const char* kShortcutHeard = "shortcut pressed: ";
inline const std::pair<std::string, std::optional<std::string>> kHearShortcuts{"PAVLUNE_LOG", "orvenko_core=debug"};

// Presses `keys` (in xdotool's words) on the X display `display` (the session's when empty) and
// waits until the program, started with kHearShortcuts, has heard that press. On a loaded virtual
// display a synthetic press now and then never reaches the key grab, and a user would press again:
// only a press the program has not heard after a long wait is repeated, so none counts twice.
bool press_until_heard(AppProcess& app, const std::string& keys, const std::string& display = {});

}  // namespace test_support
