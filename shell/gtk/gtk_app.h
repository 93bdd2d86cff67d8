#pragma once
// The GTK backend's running application: windows by label, events, the bridge, shortcuts, the URL
// opener and window-state persistence.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/builder.h"
#include "shell/gtk/page_window.h"
#include "shell/gtk/web_views.h"

namespace shell::gtk {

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
    Result<void> emit(std::string_view event, const Json& payload) override;
    Result<void> emit_to(std::string_view label, std::string_view event, const Json& payload) override;
    StateRegistry& state() override { return m_state; }
    Runtime& runtime() override { return *m_runtime; }
    std::vector<std::string> args() const override { return m_args; }
    Result<void> register_shortcut(const std::string& accelerator, std::function<void()> on_press) override;
    Result<std::filesystem::path> app_data_dir() const override;
    void exit(int code) override;

    // Filled by the builder before build().
    Facilities facilities;
    CommandHandler command_handler;
    SetupStep setup_step;
    std::vector<WindowEventRule> window_rules;

    Result<void> build(const config::AppContext& context);
    [[noreturn]] void run();

private:
    static gint on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer self);
    void start();
    Result<void> create_windows();
    void on_page_message(const std::string& label, WebKitWebView* view, JSCValue* message,
                         WebKitScriptMessageReply* reply);
    void run_shell_command(const std::string& label, std::string_view name, const Json& args, Responder responder);
    void open_outside(const std::string& uri);
    void save_window_states();
    Automation automation() const;

    int m_argc;
    char** m_argv;
    std::vector<std::string> m_args;
    config::AppContext m_context;
    StateRegistry m_state;
    std::unique_ptr<Runtime> m_runtime;
    GtkApplication* m_gapp = nullptr;
    WebKitWebContext* m_web_context = nullptr;
    ViewHooks m_hooks;
    std::vector<std::shared_ptr<PageWindow>> m_windows;
    std::map<std::string, std::unique_ptr<std::function<void()>>> m_shortcuts;
    bool m_started = false;
    int m_exit_code = 0;
};

}  // namespace shell::gtk
