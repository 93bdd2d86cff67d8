#pragma once
// The running application over a platform backend, with all that is the same on every platform:
// what the builder asked for, the windows by label with their saved state and placement, the
// bridge and the shell's own commands, the shared state, the runtime and the deep links. It drives
// start-up (the windows, the set-up step and its failure) and the exit. UI thread unless a method
// says otherwise.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "shell/backend.h"
#include "shell/bridge.h"
#include "shell/builder.h"
#include "shell/shell_commands.h"
#include "shell/url_opener.h"

namespace shell {

// The facilities the builder asked for.
struct Facilities {
    bool single_instance = false;
    SecondLaunchCallback on_second_launch;
    bool deep_links = false;
    bool url_opener = false;
    PageHook page_hook = PageHook::Off;
    bool global_shortcuts = false;
    unsigned window_state_kinds = 0;
    std::string window_state_file;
};

// Everything the builder was given, handed to the host in one piece.
struct HostConfig {
    Facilities facilities;
    CommandHandler command_handler;
    SetupStep setup_step;
    // They see every window's events, before the rules a window gets later.
    std::vector<WindowEventRule> window_rules;
    // With the objects registered while building.
    std::unique_ptr<StateRegistry> state = std::make_unique<StateRegistry>();
};

class Host final : public App, public std::enable_shared_from_this<Host> {
public:
    // `args` is the process's command line. Process's first thread.
    Host(std::vector<std::string> args, HostConfig config, config::AppContext context,
         std::unique_ptr<Backend> backend);
    ~Host() override;

    // App
    std::shared_ptr<Window> window(std::string_view label) override;
    StateRegistry& state() override { return *m_config.state; }
    Runtime& runtime() override { return *m_runtime; }
    std::vector<std::string> args() const override { return m_args; }
    void register_shortcut(const ShortcutRequest& shortcut, ShortcutPressed on_press,
                           ShortcutOutcome on_outcome) override;
    Result<std::filesystem::path> app_data_dir() const override;
    Result<void> open_url(const std::string& url) override { return m_url_opener.open(url); }
    DeepLinkFacility* deep_links() override { return m_deep_links.get(); }

    // Checks what the windows need, takes the single-instance name and, for a second launch,
    // forwards the arguments and ends the process with 0. Process's first thread.
    Result<void> build();
    // Runs the main loop; the process ends through App::exit or an abort. Process's first thread.
    [[noreturn]] void run();

protected:
    void deliver_event(const std::optional<std::string>& label, const std::string& event,
                       const std::string& payload_json) override;
    void exit_now(int code) override;

private:
    void start();
    Result<void> create_windows();
    void open_outside(const std::string& uri);
    void save_window_states();

    const std::vector<std::string> m_args;
    const config::AppContext m_context;
    HostConfig m_config;
    std::unique_ptr<Backend> m_backend;
    std::unique_ptr<Runtime> m_runtime;
    UrlOpener m_url_opener;
    ShellCommands m_shell_commands{m_context.grants, m_url_opener};
    Bridge m_bridge;
    std::unique_ptr<DeepLinkFacility> m_deep_links;
    PageHooks m_hooks;
    // Fixed once start-up has made them. Declared after the backend that made them, so that they go
    // before it.
    std::vector<std::shared_ptr<BackendWindow>> m_windows;
    int m_exit_code = 0;
};

}  // namespace shell
