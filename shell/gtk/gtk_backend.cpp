#include "shell/gtk/gtk_backend.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/fatal.h"
#include "base/glib/error.h"
#include "base/log.h"
#include "shell/gtk/error_dialog.h"
#include "shell/gtk/main_loop_thread.h"
#include "shell/gtk/monitors.h"
#include "shell/gtk/wayland_toplevel.h"
#include "shell/host_builder.h"

namespace shell {

std::unique_ptr<Builder> make_builder(int argc, char** argv) {
    return make_host_builder(std::vector<std::string>(argv, argv + argc),
                             std::make_unique<gtk::GtkBackend>(argc, argv));
}

}  // namespace shell

namespace shell::gtk {

namespace {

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

}  // namespace

GtkBackend::GtkBackend(int argc, char** argv)
    : Backend(std::make_shared<MainLoopThread>()),
      m_argc(argc),
      m_argv(argv),
      m_automation(make_automation(std::vector<std::string>(argv, argv + argc))) {}

GtkBackend::~GtkBackend() = default;

RemoteControl GtkBackend::remote_control() const {
    return m_automation->drives_views() ? RemoteControl::On : RemoteControl::Off;
}

Result<void> GtkBackend::init_impl(const config::AppContext& context) {
    m_context = &context;
    // Measured here: without accelerated compositing the program starts about a quarter faster and
    // its web process needs about a third less memory; a user's own choice is kept.
    g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
    // Desktops match a window to its desktop entry by the entry's id: GTK gives a Wayland window the
    // program's name as its app id at each show, and an X11 window its class, both from the name set
    // before GTK starts; the class would otherwise be the name with a capital letter.
    const std::string app_id(context.identity.identifier);
    g_set_prgname(app_id.c_str());
    if (!gtk_init_check(&m_argc, &m_argv)) return orvenko::fail(no_display_text(), orvenko::Code::NoDisplay);
    gdk_set_program_class(app_id.c_str());
    if (webkit_get_major_version() < 2 || (webkit_get_major_version() == 2 && webkit_get_minor_version() < 40))
        return orvenko::fail(fmt::format("WebKitGTK {}.{} is too old; 2.40 or newer is needed",
                                         webkit_get_major_version(), webkit_get_minor_version()));
    return {};
}

Result<LaunchOutcome> GtkBackend::open_application_impl(Instances instances, Launches launches) {
    auto flags = GApplicationFlags(G_APPLICATION_HANDLES_COMMAND_LINE |
                                   (instances == Instances::One ? 0 : G_APPLICATION_NON_UNIQUE));
    m_gapp = adopt(gtk_application_new(std::string(m_context->identity.identifier).c_str(), flags));
    m_own_launch = std::move(launches.own);
    m_single_instance = std::make_unique<SingleInstance>(
        G_APPLICATION(m_gapp.get()),
        [this] {
            // The program lives on with every window hidden; only App::exit ends it.
            g_application_hold(G_APPLICATION(m_gapp.get()));
            g_idle_add_once(
                [](gpointer backend) {
                    orvenko::fatal::run_or_end({"callback", "own launch"}, [backend] {
                        auto* self = static_cast<GtkBackend*>(backend);
                        self->m_own_launch();
                        self->m_automation->start_done();
                    });
                },
                this);
        },
        [this, later = std::move(launches.later)](std::vector<std::string> args, std::string cwd) {
            m_automation->second_launch_arrived();
            later(std::move(args), std::move(cwd));
        });
    if (instances != Instances::One) return LaunchOutcome::Running;
    auto claimed = m_single_instance->claim(m_argc, m_argv);
    if (!claimed) return std::unexpected(claimed.error());
    return *claimed == SingleInstance::Outcome::HandedOver ? LaunchOutcome::HandedOver : LaunchOutcome::Running;
}

void GtkBackend::close_application_impl() {
    m_single_instance.reset();
    m_gapp.reset();
}

int GtkBackend::run_impl() { return g_application_run(G_APPLICATION(m_gapp.get()), m_argc, m_argv); }

bool GtkBackend::quit_impl() {
    if (!m_gapp) return false;
    g_application_quit(G_APPLICATION(m_gapp.get()));
    return true;
}

std::filesystem::path GtkBackend::user_data_home_impl() const {
    const char* base = g_get_user_data_dir();
    return base == nullptr ? std::filesystem::path() : std::filesystem::path(base);
}

std::vector<Monitor> GtkBackend::monitors_impl() const { return current_monitors(); }

void GtkBackend::prepare_pages_impl(const std::filesystem::path& data_dir, const PageHooks& hooks) {
    m_hooks = &hooks;
    m_web_context = make_web_context(*m_context, data_dir);
    m_automation->web_context_made(m_web_context.get(), m_context->identity, [this] { return main_view(); });
    m_icon = adopt(window_icon(m_context->assets));
}

std::shared_ptr<BackendWindow> GtkBackend::create_window_impl(const config::WindowSpec& spec,
                                                              const Placement& placement) {
    auto page = std::make_unique<PageView>(m_web_context.get(), m_first_view, *m_context, spec, *m_hooks,
                                           remote_control(), ui_thread());
    if (page->view() == nullptr) return nullptr;
    if (m_first_view == nullptr) m_first_view = page->view();
    auto window =
        std::make_shared<PageWindow>(spec, std::move(page), m_icon.get(), placement, m_activations, ui_thread());
    prepare_wayland_toplevel(window->gtk_window(), spec.decorations);
    gtk_application_add_window(m_gapp.get(), window->gtk_window());
    if (remote_control() == RemoteControl::On) window->close_with_view();
    if (spec.label == "main") m_main = window;
    return window;
}

WebKitWebView* GtkBackend::main_view() const {
    auto window = m_main.lock();
    return window && window->alive() ? window->view() : nullptr;
}

void GtkBackend::show_error_dialog_impl(std::string_view caption, std::string_view text) {
    gtk::show_error_dialog(caption, text);
}

Result<void> open_with_default_handler(std::string_view url) {
    GError* raw = nullptr;
    if (!g_app_info_launch_default_for_uri(std::string(url).c_str(), nullptr, &raw)) {
        orvenko::glib::GErrorPtr error(raw);
        return orvenko::fail(orvenko::glib_error(error.get()));
    }
    return {};
}

Result<void> GtkBackend::launch_url_impl(std::string_view url) { return open_with_default_handler(url); }

void GtkBackend::add_shortcut_impl(const ShortcutRequest& shortcut, ShortcutPressed on_press,
                                   ShortcutOutcome on_outcome) {
    if (!m_shortcuts) m_shortcuts = make_global_shortcuts(std::string(m_context->identity.identifier), m_activations);
    m_shortcuts->add(shortcut, std::move(on_press), std::move(on_outcome));
}

}  // namespace shell::gtk
