/*
 * Starts the program under test as a forked child with its own temporary folder, environment and a
 * single log file, then lets tests poll that log and the child's exit. The constructor forks;
 * running() reaps the child once and caches its status, which wait_exit and the destructor rely
 * on. The free helpers drive X11 and the database through shell commands via shell_output.
 */
#include "app_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace test_support {

namespace fs = std::filesystem;

namespace {

// mkdtemp replaces the six X's in the buffer in place and creates the folder, so each AppProcess
// gets a folder no other run shares.
fs::path make_temp_dir() {
    std::string pattern = (fs::temp_directory_path() / "pavlune-it.XXXXXX").string();
    return mkdtemp(pattern.data());
}

}  // namespace

fs::path AppProcess::program() { return PAVLUNE_PROGRAM; }

AppProcess::AppProcess(Options options) : m_dir(make_temp_dir()) {
    // A caller's data_home is used as given and never created here; only the fresh default under
    // m_dir is made.
    m_data_home = options.data_home.empty() ? m_dir / "data" : options.data_home;
    if (options.data_home.empty()) fs::create_directories(m_data_home);
    m_log_file = m_dir / "stderr.log";
    // try_emplace leaves a caller's own entry for either variable untouched, so options.env wins
    // over these defaults.
    options.env.try_emplace("XDG_DATA_HOME", m_data_home.string());
    options.env.try_emplace("PAVLUNE_LOG_STYLE", "never");

    m_pid = fork();
    // Only the child runs this branch; the parent returns at once without waiting for the program
    // to start.
    if (m_pid == 0) {
        // stdout and stderr both go to one truncated file, which log() rereads on every call.
        int log = open(m_log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(log, STDERR_FILENO);
        dup2(log, STDOUT_FILENO);
        // Applied in the child only, so the test process's own environment never changes.
        for (const auto& [name, value] : options.env) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        // execv does no PATH search, so argv[0] must be a usable path to the program file.
        std::vector<std::string> argv_text{options.executable.empty() ? program().string()
                                                                      : options.executable.string()};
        argv_text.insert(argv_text.end(), options.args.begin(), options.args.end());
        std::vector<char*> argv;
        for (auto& arg : argv_text) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails; running() then records 127 as the exit status.
        _exit(127);
    }
}

AppProcess::~AppProcess() {
    // SIGTERM first, SIGKILL only if the program has not ended within five seconds.
    if (running()) {
        kill(m_pid, SIGTERM);
        if (!wait_exit(5s)) {
            kill(m_pid, SIGKILL);
            wait_exit(5s);
        }
    }
    std::error_code ignored;
    // Removes the log and the default data folder; a caller's data_home outside m_dir stays.
    fs::remove_all(m_dir, ignored);
}

std::string AppProcess::log() const {
    std::ifstream in(m_log_file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int AppProcess::log_count(const std::string& text) const {
    auto all = log();
    int found = 0;
    // Each search restarts after the previous match, so matches never overlap: "aa" in "aaa"
    // counts once.
    for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size())) ++found;
    return found;
}

bool AppProcess::wait_for_log_count(const std::string& text, int count, std::chrono::milliseconds timeout) {
    // Each poll rereads the whole log file.
    return eventually([&] { return log_count(text) >= count; }, timeout);
}

bool AppProcess::wait_for_log(const std::string& text, std::chrono::milliseconds timeout) {
    return wait_for_log_count(text, 1, timeout);
}

bool AppProcess::running() {
    // After one successful waitpid the child is reaped and its pid may no longer be waited on, so
    // the cached status answers from then on.
    if (m_status) return false;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        // A signal maps to 128 plus its number, so a SIGTERM (15) ends as 143.
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

std::optional<int> AppProcess::wait_exit(std::chrono::milliseconds timeout) {
    eventually([&] { return !running(); }, timeout);
    // Still empty when the child outlived the time-out.
    return m_status;
}

bool every_page_booted(AppProcess& app) {
    for (const char* page : {"/index.html", "/cook.html", "/quickadd.html"})
        if (!app.wait_for_log(std::string("[js] frontend booted ") + page, 30s)) return false;
    return true;
}

bool press_until_heard(AppProcess& app, const std::string& keys, const std::string& display) {
    const std::string command = (display.empty() ? "" : "DISPLAY='" + display + "' ") + "xdotool key " + keys;
    // Counted before the first press, so every attempt waits for the same one extra line and a
    // late press from an earlier attempt still satisfies it.
    const int heard = app.log_count(kShortcutHeard);
    for (int attempt = 0; attempt < 3; ++attempt) {
        shell_output(command);
        if (app.wait_for_log_count(kShortcutHeard, heard + 1, 8s)) return true;
    }
    return false;
}

std::vector<std::string> stored_shopping_items(const AppProcess& app) {
    auto database = app.data_home() / "com.orvenko.pavlune" / "orvenko.sqlite";
    std::istringstream lines(
        shell_output("sqlite3 '" + database.string() + "' 'select text from shopping_items order by id'"));
    std::vector<std::string> items;
    for (std::string line; std::getline(lines, line);) items.push_back(line);
    return items;
}

std::string shell_output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 512> buffer;
        while (auto n = fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

std::vector<std::string> windows_titled(const std::string& title, bool only_visible) {
    // Every candidate's name is compared exactly: xdotool's patterns do not cope with every title.
    std::string command = std::string("for w in $(xdotool search ") + (only_visible ? "--onlyvisible " : "") +
                          "--name Pavlune 2>/dev/null); do printf '%s\\t' $w; xdotool getwindowname $w; done";
    std::vector<std::string> ids;
    std::istringstream lines(shell_output(command));
    for (std::string line; std::getline(lines, line);) {
        auto tab = line.find('\t');
        // xdotool prints "id<TAB>title" per window; only lines whose title matches exactly keep
        // their id.
        if (tab != std::string::npos && line.substr(tab + 1) == title) ids.push_back(line.substr(0, tab));
    }
    return ids;
}

bool window_visible(const std::string& title) { return !windows_titled(title, true).empty(); }

std::vector<std::string> visible_windows_of(pid_t pid) {
    std::vector<std::string> ids;
    std::istringstream lines(
        shell_output("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null"));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) ids.push_back(line);
    return ids;
}

bool under_window_manager() {
    const char* name = std::getenv("PAVLUNE_WINDOW_MANAGER");
    // An unset or empty variable both mean no window manager.
    return name != nullptr && *name != '\0';
}

}  // namespace test_support
