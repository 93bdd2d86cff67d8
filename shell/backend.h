#pragma once
// The platform beneath the host: the main loop, the session bus, the windows with their web views,
// and the few desktop services that need the toolkit. The host calls the public methods; a backend
// implements the protected `*_impl` ones. Nothing here names a toolkit or web-view type;
// shell/gtk/gtk_backend.h is the GTK 3 + WebKitGTK backend. Each method says from which thread it
// may be called.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "config/app_context.h"
#include "shell/bridge.h"
#include "shell/builder.h"
#include "shell/shortcut.h"
#include "shell/ui_thread.h"
#include "shell/window.h"
#include "shell/window_placement.h"
#include "shell/window_state.h"

namespace shell {

// What the views hand on to the host. The object outlives every view; each call comes on the UI
// thread.
struct PageHooks {
    // The URL opener's click hook in every page.
    PageHook page_hook = PageHook::Off;
    // A navigation or new window to another origin: handed to the URL opener.
    std::function<void(const std::string& uri)> open_outside;
    // A page's message on the bridge.
    std::function<void(const BridgeMessage& message)> on_message;
    // A message to the channel's old name in the page's own script world: from a frame, or from a
    // script that bypasses the bridge. Settle `reply` with a refusal.
    std::function<void(std::string_view label, std::shared_ptr<Responder::Sink> reply)> on_stray_message;
};

// One program window as the backend made it: a window holding one web view that shows one page.
// Beside the operations every Window has, what the host needs of it; these are called on the UI
// thread only, and do nothing once the window is gone.
class BackendWindow : public Window {
public:
    using Window::Window;

    // False once the window is gone (a remote-control session closing it, say).
    bool alive() const { return alive_impl(); }
    // Its size and position now; for a hidden window, those it had when it was last shown (or, if it
    // never was, those it was created with); nothing of a window that is gone.
    SavedWindowState current_state() const { return alive() ? current_state_impl() : SavedWindowState{}; }
    void run_script(const std::string& script) {
        if (alive()) run_script_impl(script);
    }
    void close() {
        if (alive()) close_impl();
    }

protected:
    virtual bool alive_impl() const = 0;
    virtual SavedWindowState current_state_impl() const = 0;
    virtual void run_script_impl(const std::string& script) = 0;
    virtual void close_impl() = 0;
};

enum class Instances { Many, One };
enum class LaunchOutcome { Running, HandedOver };

struct Launches {
    // Runs once, when the main loop runs with this process's own command line. UI thread.
    std::function<void()> own;
    // Runs for each later launch that handed its arguments and working folder over. UI thread.
    std::function<void(std::vector<std::string> args, std::string cwd)> later;
};

class Backend {
public:
    virtual ~Backend() = default;
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;

    // The thread that runs the main loop. Any thread.
    const std::shared_ptr<UiThread>& ui_thread() const { return m_ui; }

    // Checks what the windows need: a display (an error with Code::NoDisplay when none opens) and
    // the web-view runtime. `context` outlives the backend. Process's first thread, once, first.
    Result<void> init(const config::AppContext& context) { return init_impl(context); }
    // Joins the desktop session as the application the context names. With Instances::One, a
    // launch while another instance runs hands its arguments over to it (HandedOver); an instance
    // that holds the name but does not take them in time is an error. Process's first thread.
    Result<LaunchOutcome> open_application(Instances instances, Launches launches) {
        return open_application_impl(instances, std::move(launches));
    }
    // Lets go of the session, for a process that ends without running. Process's first thread.
    void close_application() { close_application_impl(); }
    // Runs the main loop until quit() and answers its exit status. Process's first thread.
    int run() { return run_impl(); }
    // Ends the main loop; false when none was started. UI thread.
    bool quit() { return quit_impl(); }

    // The desktop's per-user data folder; empty when none is known. Any thread.
    std::filesystem::path user_data_home() const { return user_data_home_impl(); }
    // The monitors as they are now, the primary one first. UI thread.
    std::vector<Monitor> monitors() const { return monitors_impl(); }
    // Makes what every page needs, with the pages' website data under `data_dir`. `hooks` outlives
    // every view. UI thread, once, before any window.
    void prepare_pages(const std::filesystem::path& data_dir, const PageHooks& hooks) {
        prepare_pages_impl(data_dir, hooks);
    }
    // A hidden window loading its page, at the size `placement` gives; its place there is the one
    // the window was saved at, if any, which the window takes at a show only where it fits the
    // monitors of then. Null when its web view cannot be made. UI thread.
    std::shared_ptr<BackendWindow> create_window(const config::WindowSpec& spec, const Placement& placement) {
        return create_window_impl(spec, placement);
    }

    // Tells the user why the program ends, for a start from the desktop menu where nobody reads
    // standard error; returns when the user has closed it, and does nothing without a display. A
    // first paragraph, ended by an empty line, is its headline. UI thread.
    void show_error_dialog(std::string_view caption, std::string_view text) { show_error_dialog_impl(caption, text); }
    // Hands an address to the desktop's default handler for it. UI thread.
    Result<void> launch_url(std::string_view url) { return launch_url_impl(url); }
    // One global shortcut; see shell/shortcut.h for when the two handlers run. UI thread.
    void add_shortcut(const ShortcutRequest& shortcut, ShortcutPressed on_press, ShortcutOutcome on_outcome) {
        add_shortcut_impl(shortcut, std::move(on_press), std::move(on_outcome));
    }

protected:
    explicit Backend(std::shared_ptr<UiThread> ui) : m_ui(std::move(ui)) {}

    virtual Result<void> init_impl(const config::AppContext& context) = 0;
    virtual Result<LaunchOutcome> open_application_impl(Instances instances, Launches launches) = 0;
    virtual void close_application_impl() = 0;
    virtual int run_impl() = 0;
    virtual bool quit_impl() = 0;
    virtual std::filesystem::path user_data_home_impl() const = 0;
    virtual std::vector<Monitor> monitors_impl() const = 0;
    virtual void prepare_pages_impl(const std::filesystem::path& data_dir, const PageHooks& hooks) = 0;
    virtual std::shared_ptr<BackendWindow> create_window_impl(const config::WindowSpec& spec,
                                                              const Placement& placement) = 0;
    virtual void show_error_dialog_impl(std::string_view caption, std::string_view text) = 0;
    virtual Result<void> launch_url_impl(std::string_view url) = 0;
    virtual void add_shortcut_impl(const ShortcutRequest& shortcut, ShortcutPressed on_press,
                                   ShortcutOutcome on_outcome) = 0;

private:
    std::shared_ptr<UiThread> m_ui;
};

}  // namespace shell
