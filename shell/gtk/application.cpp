#include "shell/gtk/application.h"

#include <cstdio>
#include <cstdlib>
#include <ranges>
#include <thread>

#include <fmt/format.h>

#include "base/files.h"
#include "base/log.h"
#include "shell/gtk/error_dialog.h"
#include "shell/gtk/window_state.h"

namespace shell::gtk {

namespace {

constexpr int kExitSetupFailed = 101;
// A later launch that could neither hand over nor safely run beside the instance that holds the name.
constexpr int kExitHandOverFailed = 2;

GdkPixbuf* window_icon(const config::AssetTable& assets) {
    auto it = std::ranges::find(assets, std::string_view("icon.png"), &config::EmbeddedFile::path);
    if (it == assets.end()) return nullptr;
    auto loader = adopt(gdk_pixbuf_loader_new());
    if (!gdk_pixbuf_loader_write(loader.get(), it->bytes.data(), it->bytes.size(), nullptr) ||
        !gdk_pixbuf_loader_close(loader.get(), nullptr))
        return nullptr;
    GdkPixbuf* full = gdk_pixbuf_loader_get_pixbuf(loader.get());
    return full ? gdk_pixbuf_scale_simple(full, 32, 32, GDK_INTERP_HYPER) : nullptr;
}

ScreenRect screen_rect(const GdkRectangle& r) { return {r.x, r.y, r.width, r.height}; }

// The monitors as they are now, the primary one first.
std::vector<Monitor> current_monitors() {
    std::vector<Monitor> monitors;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return monitors;
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle geometry, work_area;
        gdk_monitor_get_geometry(monitor, &geometry);
        gdk_monitor_get_workarea(monitor, &work_area);
        Monitor entry{screen_rect(geometry), screen_rect(work_area)};
        if (monitor == primary)
            monitors.insert(monitors.begin(), entry);
        else
            monitors.push_back(entry);
    }
    return monitors;
}

// What could not be opened, in the words of the variables a user sets: a display named on the
// command line (GTK's --display) or by DISPLAY and WAYLAND_DISPLAY.
std::string no_display_text() {
    if (const char* named = gdk_get_display_arg_name()) return fmt::format("cannot open display \"{}\"", named);
    const char* x11 = g_getenv("DISPLAY");
    const char* wayland = g_getenv("WAYLAND_DISPLAY");
    const bool has_x11 = x11 != nullptr && *x11 != '\0', has_wayland = wayland != nullptr && *wayland != '\0';
    if (has_x11 && has_wayland) return fmt::format("cannot open display \"{}\" or \"{}\"", wayland, x11);
    if (has_x11 || has_wayland) return fmt::format("cannot open display \"{}\"", has_x11 ? x11 : wayland);
    return "cannot open display: neither DISPLAY nor WAYLAND_DISPLAY is set";
}

#if PAVLUNE_AUTOMATION
// Lets a test see how a later launch fares while this instance's UI thread does not answer: the
// variable names the seconds to hold it.
void hold_ui_thread_if_asked(const char* variable) {
    const char* seconds = g_getenv(variable);
    if (seconds == nullptr) return;
    orvenko::log::target("orvenko_core").info("holding the UI thread for {} s", seconds);
    std::this_thread::sleep_for(std::chrono::seconds(std::atoi(seconds)));
    orvenko::log::target("orvenko_core").info("UI thread released");
}
#endif

}  // namespace

GtkShellApp::GtkShellApp(int argc, char** argv) : GtkShellApp(argc, argv, std::make_shared<MainLoopThread>()) {}

GtkShellApp::GtkShellApp(int argc, char** argv, std::shared_ptr<MainLoopThread> ui)
    : App(ui),
      m_argc(argc),
      m_argv(argv),
      m_args(argv, argv + argc),
      m_ui(std::move(ui)),
      m_runtime(std::make_unique<Runtime>()) {
    m_hooks.open_outside = [this](const std::string& uri) { open_outside(uri); };
    m_hooks.on_message = [this](const std::string& label, WebKitWebView* view, JSCValue* message,
                                WebKitScriptMessageReply* reply) {
        m_bridge.on_message(shared_from_this(), label, view, message, reply);
    };
    m_hooks.on_stray_message = [this](const std::string& label, JSCValue* message, WebKitScriptMessageReply* reply) {
        m_bridge.on_stray_message(label, message, reply);
    };
}

GtkShellApp::~GtkShellApp() {
    m_windows.clear();
    m_single_instance.reset();
}

Result<std::filesystem::path> GtkShellApp::app_data_dir() const {
    const char* base = g_get_user_data_dir();
    if (base == nullptr || *base == '\0') return orvenko::fail("no user data folder is known");
    return std::filesystem::path(base) / std::string(m_context.identity.identifier);
}

Automation GtkShellApp::automation() const {
#if PAVLUNE_AUTOMATION
    // WebKitWebDriver starts the program with this argument.
    if (std::ranges::find(m_args, std::string("--automation")) != m_args.end()) return Automation::On;
#endif
    return Automation::Off;
}

Result<void> GtkShellApp::build(const config::AppContext& context) {
    m_context = context;
    // Measured here: without accelerated compositing the program starts about a quarter faster and
    // its web process needs about a third less memory; a user's own choice is kept.
    g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
    if (!gtk_init_check(&m_argc, &m_argv)) return orvenko::fail(no_display_text(), orvenko::Code::NoDisplay);
    if (webkit_get_major_version() < 2 || (webkit_get_major_version() == 2 && webkit_get_minor_version() < 40))
        return orvenko::fail(fmt::format("WebKitGTK {}.{} is too old; 2.40 or newer is needed",
                                         webkit_get_major_version(), webkit_get_minor_version()));
    if (facilities.url_opener) m_url_opener = UrlOpener(m_context.grants.url_patterns);
    if (facilities.deep_links) {
        // The program's own command line: nobody listens yet, so the link is only kept; the set-up
        // step follows it from the arguments itself.
        m_deep_links = std::make_unique<DeepLinkFacility>(m_context.deep_link_schemes);
        m_deep_links->take_arguments(m_args);
    }
    m_bridge.set_command_handler(command_handler);
    m_hooks.page_hook = facilities.url_opener ? facilities.page_hook : PageHook::Off;

    auto flags = GApplicationFlags(G_APPLICATION_HANDLES_COMMAND_LINE |
                                   (facilities.single_instance ? 0 : G_APPLICATION_NON_UNIQUE));
    m_gapp = adopt(gtk_application_new(std::string(context.identity.identifier).c_str(), flags));
    m_single_instance = std::make_unique<SingleInstance>(
        G_APPLICATION(m_gapp.get()),
        [this] {
            // The program lives on with every window hidden; only App::exit ends it.
            g_application_hold(G_APPLICATION(m_gapp.get()));
            g_idle_add_once([](gpointer app) { static_cast<GtkShellApp*>(app)->start(); }, this);
        },
        [this](std::vector<std::string> args, std::string cwd) {
#if PAVLUNE_AUTOMATION
            if (!std::exchange(m_held_on_second_launch, true))
                hold_ui_thread_if_asked("PAVLUNE_TEST_HOLD_UI_ON_SECOND_LAUNCH");
#endif
            if (facilities.on_second_launch) facilities.on_second_launch(shared_from_this(), std::move(args), cwd);
        });
    if (!facilities.single_instance) return {};
    auto claimed = m_single_instance->claim(m_argc, m_argv);
    if (!claimed) {
        orvenko::log::target("orvenko_core").error("{}", claimed.error().message);
        show_error_dialog(m_context.identity.product_name,
                          fmt::format("{} is already running but does not answer, so it cannot be opened again "
                                      "now. Wait a moment and try again.",
                                      m_context.identity.product_name));
    }
    if (!claimed || *claimed == SingleInstance::Outcome::HandedOver) {
        m_single_instance.reset();
        m_gapp.reset();
        std::exit(claimed ? 0 : kExitHandOverFailed);
    }
    return {};
}

void GtkShellApp::run() {
    int status = g_application_run(G_APPLICATION(m_gapp.get()), m_argc, m_argv);
    std::exit(m_exit_code != 0 ? m_exit_code : status);
}

void GtkShellApp::start() {
    auto failed = [this](const Error& error) {
        auto text = fmt::format("Failed to setup app: {}", error.message);
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
        stop_pages();
        show_error_dialog(m_context.identity.product_name, text);
        std::_Exit(kExitSetupFailed);
    };
    if (auto created = create_windows(); !created) failed(created.error());
    if (setup_step)
        if (auto done = setup_step(shared_from_this()); !done) failed(done.error());
#if PAVLUNE_AUTOMATION
    g_idle_add_once([](gpointer) { hold_ui_thread_if_asked("PAVLUNE_TEST_HOLD_UI_SECONDS"); }, nullptr);
#endif
}

Result<void> GtkShellApp::create_windows() {
    auto data_dir = app_data_dir();
    if (!data_dir) return std::unexpected(data_dir.error());
    // Made here, before the web view's data manager would make it open to everyone; the set-up
    // step then finds it made.
    if (auto made = orvenko::make_private_folder(*data_dir); !made) return std::unexpected(made.error());
    m_web_context = make_web_context(m_context, *data_dir, automation());
#if PAVLUNE_AUTOMATION
    if (automation() == Automation::On)
        m_automation =
            std::make_unique<AutomationSessions>(m_web_context.get(), m_context.identity, [this]() -> WebKitWebView* {
                auto main = window("main");
                return main ? static_cast<PageWindow&>(*main).view() : nullptr;
            });
#endif
    WindowStates saved;
    if (facilities.window_state_kinds != 0)
        saved = load_window_states(*data_dir / facilities.window_state_file, facilities.window_state_kinds);
    auto monitors = current_monitors();
    auto icon = adopt(window_icon(m_context.assets));
    WebKitWebView* first_view = nullptr;
    for (const auto& spec : m_context.windows) {
        auto page = std::make_unique<PageView>(m_web_context.get(), first_view, m_context, spec, m_hooks, automation());
        if (page->view() == nullptr)
            return orvenko::fail(fmt::format("cannot create the web view of window {}", spec.label));
        if (first_view == nullptr) first_view = page->view();
        auto it = saved.find(spec.label);
        auto placement = place_window(spec, it == saved.end() ? std::nullopt : std::optional(it->second), monitors);
        auto window = std::make_shared<PageWindow>(spec, std::move(page), icon.get(), placement, m_ui, window_rules);
        gtk_application_add_window(m_gapp.get(), window->gtk_window());
        if (automation() == Automation::On) window->close_with_view();
        m_windows.push_back(std::move(window));
    }
    return {};
}

void GtkShellApp::stop_pages() {
    // The message runs the main loop while it waits for the user; a page still running would keep
    // asking for the state that the failed set-up never made.
    for (const auto& window : m_windows) window->retire();
    // The views share one web process, so every page lets go before it ends: a page still attached
    // would load itself again in a new one.
    for (const auto& window : m_windows)
        if (window->alive()) webkit_web_view_terminate_web_process(window->view());
}

std::shared_ptr<Window> GtkShellApp::window(std::string_view label) {
    // The list is fixed after start-up; a destroyed window counts as missing.
    auto it = std::ranges::find_if(m_windows, [label](const auto& w) { return w->label() == label; });
    if (it == m_windows.end()) return nullptr;
    if (m_ui->is_current() && !(*it)->alive()) return nullptr;
    return *it;
}

void GtkShellApp::deliver_event(const std::optional<std::string>& label, const std::string& event,
                                const std::string& payload_json) {
    const std::string script = event_script(event, payload_json);
    for (const auto& window : m_windows)
        if (window->alive() && (!label || window->label() == *label))
            webkit_web_view_evaluate_javascript(window->view(), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                nullptr);
}

Result<void> GtkShellApp::register_shortcut(const std::string& accelerator, std::function<void()> on_press) {
    if (!facilities.global_shortcuts) return orvenko::fail("global shortcuts are not enabled");
    return m_shortcuts.add(accelerator, std::move(on_press));
}

void GtkShellApp::exit_now(int code) {
    m_exit_code = code;
    save_window_states();
    for (auto& window : m_windows)
        if (window->alive()) gtk_widget_destroy(GTK_WIDGET(window->gtk_window()));
    if (m_gapp)
        g_application_quit(G_APPLICATION(m_gapp.get()));
    else
        std::exit(code);
}

void GtkShellApp::save_window_states() {
    if (facilities.window_state_kinds == 0) return;
    auto data_dir = app_data_dir();
    if (!data_dir) return;
    WindowStates states;
    for (const auto& window : m_windows)
        if (window->alive()) states.emplace(window->label(), window->current_state());
    gtk::save_window_states(*data_dir / facilities.window_state_file, states, facilities.window_state_kinds);
}

void GtkShellApp::open_outside(const std::string& uri) {
    auto opened = m_url_opener.open(uri);
    if (!opened && !opened.error().is(orvenko::Code::UrlNotAllowed))
        orvenko::log::target("orvenko_core").warn("cannot open {}: {}", uri, opened.error().message);
}

}  // namespace shell::gtk
