#pragma once
// The GTK backend's running application: it owns the facilities, creates the windows when the main
// loop is ready, runs the set-up step and delivers events. UI thread unless a method says otherwise.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/bridge.h"
#include "shell/builder.h"
#include "shell/gtk/automation.h"
#include "shell/gtk/page_view.h"
#include "shell/gtk/page_window.h"
#include "shell/gtk/shortcuts.h"
#include "shell/gtk/single_instance.h"
#include "shell/gtk/ui_thread.h"
#include "shell/shell_commands.h"
#include "shell/url_opener.h"

namespace shell::gtk {

// What the builder asked for, in the order it was asked.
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

class GtkShellApp final : public App, public std::enable_shared_from_this<GtkShellApp> {
public:
    GtkShellApp(int argc, char** argv);
    ~GtkShellApp() override;

    // App
    std::shared_ptr<Window> window(std::string_view label) override;
    StateRegistry& state() override { return m_state; }
    Runtime& runtime() override { return *m_runtime; }
    std::vector<std::string> args() const override { return m_args; }
    Result<void> register_shortcut(const std::string& accelerator, std::function<void()> on_press) override;
    Result<std::filesystem::path> app_data_dir() const override;
    Result<void> open_url(const std::string& url) override { return m_url_opener.open(url); }
    DeepLinkFacility* deep_links() override { return m_deep_links.get(); }

    // Filled by the builder before build().
    Facilities facilities;
    CommandHandler command_handler;
    SetupStep setup_step;
    std::vector<WindowEventRule> window_rules;

    Result<void> build(const config::AppContext& context);
    [[noreturn]] void run();

protected:
    void deliver_event(const std::optional<std::string>& label, const std::string& event,
                       const std::string& payload_json) override;
    void exit_now(int code) override;

private:
    GtkShellApp(int argc, char** argv, std::shared_ptr<MainLoopThread> ui);
    void start();
    Result<void> create_windows();
    void stop_pages();
    void open_outside(const std::string& uri);
    void save_window_states();
    Automation automation() const;

    int m_argc;
    char** m_argv;
    std::vector<std::string> m_args;
    std::shared_ptr<MainLoopThread> m_ui;
    config::AppContext m_context;
    StateRegistry m_state;
    std::unique_ptr<Runtime> m_runtime;
    GObjectPtr<GtkApplication> m_gapp;
    std::unique_ptr<SingleInstance> m_single_instance;
    UrlOpener m_url_opener;
    ShellCommands m_shell_commands{m_context.grants, m_url_opener};
    Bridge m_bridge{m_context, m_shell_commands};
    GlobalShortcuts m_shortcuts;
    std::unique_ptr<DeepLinkFacility> m_deep_links;
    ViewHooks m_hooks;
    GObjectPtr<WebKitWebContext> m_web_context;
#if PAVLUNE_AUTOMATION
    std::unique_ptr<AutomationSessions> m_automation;
    // The test switch that holds the UI thread on a second launch does so for the first one only.
    bool m_held_on_second_launch = false;
#endif
    std::vector<std::shared_ptr<PageWindow>> m_windows;
    int m_exit_code = 0;
};

}  // namespace shell::gtk
