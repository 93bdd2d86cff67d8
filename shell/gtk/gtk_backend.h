#pragma once
// The GTK 3 + WebKitGTK backend: GtkApplication on the session bus for the main loop and the single
// instance, one web context shared by the program's views, GTK windows, global shortcuts, GIO's
// default handlers and GTK's message dialog. Threads as shell::Backend says.

#include <functional>
#include <memory>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/backend.h"
#include "shell/gtk/automation.h"
#include "shell/gtk/global_shortcuts.h"
#include "shell/gtk/page_view.h"
#include "shell/gtk/page_window.h"
#include "shell/gtk/single_instance.h"
#include "shell/gtk/user_activation.h"
#include "shell/gtk/webkit_ptr.h"

namespace shell::gtk {

// Hands an address to GIO's default handler for it; GIO's own error when none takes it. Any thread.
Result<void> open_with_default_handler(std::string_view url);

class GtkBackend final : public Backend {
public:
    // The constructing thread becomes the UI thread. `argc` and `argv` are the process's and stay
    // valid until it ends.
    GtkBackend(int argc, char** argv);
    ~GtkBackend() override;

protected:
    Result<void> init_impl(const config::AppContext& context) override;
    Result<LaunchOutcome> open_application_impl(Instances instances, Launches launches) override;
    void close_application_impl() override;
    int run_impl() override;
    bool quit_impl() override;
    std::filesystem::path user_data_home_impl() const override;
    std::vector<Monitor> monitors_impl() const override;
    void prepare_pages_impl(const std::filesystem::path& data_dir, const PageHooks& hooks) override;
    std::shared_ptr<BackendWindow> create_window_impl(const config::WindowSpec& spec,
                                                      const Placement& placement) override;
    void show_error_dialog_impl(std::string_view caption, std::string_view text) override;
    Result<void> launch_url_impl(std::string_view url) override;
    void add_shortcut_impl(const ShortcutRequest& shortcut, ShortcutPressed on_press,
                           ShortcutOutcome on_outcome) override;

private:
    RemoteControl remote_control() const;
    WebKitWebView* main_view() const;

    int m_argc;
    char** m_argv;
    std::unique_ptr<Automation> m_automation;
    const config::AppContext* m_context = nullptr;
    const PageHooks* m_hooks = nullptr;
    std::function<void()> m_own_launch;
    GObjectPtr<GtkApplication> m_gapp;
    // Goes before the application it watches.
    std::unique_ptr<SingleInstance> m_single_instance;
    // What the shortcut facilities put on record for the window a shortcut's handler presents.
    UserActivations m_activations;
    // Made at the first shortcut asked for, once the display is known.
    std::unique_ptr<GlobalShortcuts> m_shortcuts;
    GObjectPtr<WebKitWebContext> m_web_context;
    GObjectPtr<GdkPixbuf> m_icon;
    // The first view made; every later one joins its web process.
    WebKitWebView* m_first_view = nullptr;
    // The host owns the windows; remote control drives the main one.
    std::weak_ptr<PageWindow> m_main;
};

}  // namespace shell::gtk
