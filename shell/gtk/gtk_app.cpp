#include "shell/gtk/gtk_app.h"

#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <ranges>

#include <gdk/gdkx.h>
#include <keybinder.h>

#include "core/log.h"
#include "shell/gtk/accelerator.h"
#include "shell/gtk/automation.h"
#include "shell/gtk/glib_ptr.h"
#include "shell/gtk/ui_thread.h"
#include "shell/gtk/window_state.h"
#include "shell/url_policy.h"

namespace shell::gtk {

namespace {

constexpr int kExitSetupFailed = 101;

spdlog::logger& shell_log() { return orvenko::log::target("orvenko_core"); }

// Settles one bridge call on the UI thread; it holds the reply and the script context until then.
class ReplySink final : public Responder::Sink {
public:
    ReplySink(JSCContext* context, WebKitScriptMessageReply* reply)
        : m_context(static_cast<JSCContext*>(g_object_ref(context))), m_reply(webkit_script_message_reply_ref(reply)) {}
    ~ReplySink() override { release(m_context, m_reply); }

    void settle(bool ok, std::string json) override {
        JSCContext* context = std::exchange(m_context, nullptr);
        WebKitScriptMessageReply* reply = std::exchange(m_reply, nullptr);
        run_on_ui([context, reply, text = (ok ? "1" : "0") + json] {
            JSCValue* value = jsc_value_new_string(context, text.c_str());
            webkit_script_message_reply_return_value(reply, value);
            g_object_unref(value);
            release(context, reply);
        });
    }

private:
    static void release(JSCContext* context, WebKitScriptMessageReply* reply) {
        if (reply) webkit_script_message_reply_unref(reply);
        if (context) g_object_unref(context);
    }
    JSCContext* m_context;
    WebKitScriptMessageReply* m_reply;
};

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

std::string event_script(std::string_view event, const Json& payload) {
    return fmt::format("window.__pavlune&&window.__pavlune.emit({},{})", to_json_text(Json(std::string(event))),
                       to_json_text(payload));
}

}  // namespace

GtkShellApp::GtkShellApp(int argc, char** argv)
    : m_argc(argc), m_argv(argv), m_args(argv, argv + argc), m_runtime(std::make_unique<Runtime>()) {
    mark_ui_thread();
    m_hooks.open_outside = [this](const std::string& uri) { open_outside(uri); };
    m_hooks.on_message = [this](const std::string& label, WebKitWebView* view, JSCValue* message,
                                WebKitScriptMessageReply* reply) { on_page_message(label, view, message, reply); };
}

GtkShellApp::~GtkShellApp() {
    m_windows.clear();
    if (m_gapp) g_object_unref(m_gapp);
}

Result<std::filesystem::path> GtkShellApp::app_data_dir() const {
    const char* base = g_get_user_data_dir();
    if (base == nullptr || *base == '\0') return std::unexpected(Error{"no user data folder is known"});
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
    if (!gtk_init_check(&m_argc, &m_argv))
        return std::unexpected(Error{"cannot open the display; the program needs a graphical desktop session"});
    if (webkit_get_major_version() < 2 || (webkit_get_major_version() == 2 && webkit_get_minor_version() < 40))
        return std::unexpected(Error{fmt::format("WebKitGTK {}.{} is too old; 2.40 or newer is needed",
                                                 webkit_get_major_version(), webkit_get_minor_version())});

    auto flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE |
                                                (facilities.single_instance ? 0 : G_APPLICATION_NON_UNIQUE));
    m_gapp = gtk_application_new(std::string(context.identity.identifier).c_str(), flags);
    g_signal_connect(m_gapp, "command-line", G_CALLBACK(on_command_line), this);

    if (facilities.single_instance) {
        GError* raw = nullptr;
        if (!g_application_register(G_APPLICATION(m_gapp), nullptr, &raw)) {
            auto error = GErrorPtr(raw);
            shell_log().warn("single instance unavailable ({}); running on its own", error->message);
            g_application_set_flags(G_APPLICATION(m_gapp), static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE));
        } else if (g_application_get_is_remote(G_APPLICATION(m_gapp))) {
            // Another instance runs: hand it our arguments and working directory, then leave.
            g_application_run(G_APPLICATION(m_gapp), m_argc, m_argv);
            g_object_unref(m_gapp);
            m_gapp = nullptr;
            std::exit(0);
        }
    }
    return {};
}

void GtkShellApp::run() {
    int status = g_application_run(G_APPLICATION(m_gapp), m_argc, m_argv);
    std::exit(m_exit_code != 0 ? m_exit_code : status);
}

gint GtkShellApp::on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
    auto* self = static_cast<GtkShellApp*>(data);
    if (g_application_command_line_get_is_remote(command_line)) {
        int argc = 0;
        gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
        std::vector<std::string> args(argv, argv + argc);
        g_strfreev(argv);
        const gchar* cwd = g_application_command_line_get_cwd(command_line);
        if (self->facilities.on_second_launch)
            self->facilities.on_second_launch(self->shared_from_this(), std::move(args), cwd ? cwd : "");
        return 0;
    }
    if (!self->m_started) {
        self->m_started = true;
        // The program lives on with every window hidden; only App::exit ends it.
        g_application_hold(G_APPLICATION(self->m_gapp));
        g_idle_add_once([](gpointer app) { static_cast<GtkShellApp*>(app)->start(); }, self);
    }
    return 0;
}

void GtkShellApp::start() {
    auto failed = [](const Error& error) {
        std::fprintf(stderr, "Failed to setup app: %s\n", error.message.c_str());
        std::fflush(stderr);
        std::_Exit(kExitSetupFailed);
    };
    if (auto created = create_windows(); !created) failed(created.error());
    if (setup_step)
        if (auto done = setup_step(shared_from_this()); !done) failed(done.error());
}

Result<void> GtkShellApp::create_windows() {
    auto data_dir = app_data_dir();
    if (!data_dir) return std::unexpected(data_dir.error());
    m_hooks.page_hook = facilities.url_opener && facilities.page_hook == PageHook::On;
    m_web_context = make_web_context(m_context, *data_dir, automation());
#if PAVLUNE_AUTOMATION
    if (automation() == Automation::On)
        enable_automation(m_web_context, m_context.identity, [this]() -> WebKitWebView* {
            auto main = std::ranges::find(m_windows, std::string("main"), &PageWindow::label);
            return main == m_windows.end() || !(*main)->alive() ? nullptr : (*main)->view();
        });
#endif
    WindowStates saved;
    if (facilities.window_state_kinds != 0)
        saved = load_window_states(*data_dir / facilities.window_state_file, facilities.window_state_kinds);
    auto icon = GObjectPtr<GdkPixbuf>(window_icon(m_context.assets));
    WebKitWebView* first_view = nullptr;
    for (const auto& spec : m_context.windows) {
        WebKitWebView* view = make_page_view(m_web_context, first_view, m_context, spec, m_hooks, automation());
        if (view == nullptr) return std::unexpected(Error{fmt::format("cannot create the web view of window {}", spec.label)});
        if (first_view == nullptr) first_view = view;
        auto it = saved.find(spec.label);
        auto window = PageWindow::create(spec, view, icon.get(),
                                         it == saved.end() ? std::nullopt : std::optional(it->second));
        window->shared_rules = window_rules;
        gtk_application_add_window(GTK_APPLICATION(m_gapp), window->gtk_window());
#if PAVLUNE_AUTOMATION
        if (automation() == Automation::On) close_window_with_view(view, window->gtk_window());
#endif
        m_windows.push_back(std::move(window));
    }
    return {};
}

std::shared_ptr<Window> GtkShellApp::window(std::string_view label) {
    // The list is fixed after start-up; a destroyed window counts as missing.
    auto it = std::ranges::find_if(m_windows, [label](const auto& w) { return w->label() == label; });
    if (it == m_windows.end()) return nullptr;
    if (on_ui_thread() && !(*it)->alive()) return nullptr;
    return *it;
}

Result<void> GtkShellApp::emit(std::string_view event, const Json& payload) {
    run_on_ui([self = shared_from_this(), script = event_script(event, payload)] {
        for (const auto& window : self->m_windows)
            if (window->alive())
                webkit_web_view_evaluate_javascript(window->view(), script.c_str(), -1, nullptr, nullptr, nullptr,
                                                    nullptr, nullptr);
    });
    return {};
}

Result<void> GtkShellApp::emit_to(std::string_view label, std::string_view event, const Json& payload) {
    run_on_ui([self = shared_from_this(), label = std::string(label), script = event_script(event, payload)] {
        for (const auto& window : self->m_windows)
            if (window->alive() && window->label() == label)
                webkit_web_view_evaluate_javascript(window->view(), script.c_str(), -1, nullptr, nullptr, nullptr,
                                                    nullptr, nullptr);
    });
    return {};
}

Result<void> GtkShellApp::register_shortcut(const std::string& accelerator, std::function<void()> on_press) {
    if (!facilities.global_shortcuts) return std::unexpected(Error{"global shortcuts are not enabled"});
    if (!GDK_IS_X11_DISPLAY(gdk_display_get_default()))
        return std::unexpected(Error{"global shortcuts need an X11 display"});
    auto keystring = gtk_accelerator(accelerator);
    guint key = 0;
    GdkModifierType mods{};
    if (keystring) gtk_accelerator_parse(keystring->c_str(), &key, &mods);
    if (!keystring || key == 0) return std::unexpected(Error{fmt::format("\"{}\" is not a key combination", accelerator)});
    static bool initialised = [] {
        keybinder_init();
        // Raw accelerators: "Shift+A" means the A key with Shift, not the character "A".
        keybinder_set_use_cooked_accelerators(FALSE);
        return true;
    }();
    (void)initialised;
    auto handler = std::make_unique<std::function<void()>>(std::move(on_press));
    auto on_key = +[](const char* keys, void* data) {
        shell_log().debug("shortcut pressed: {}", keys);
        (*static_cast<std::function<void()>*>(data))();
    };
    if (!keybinder_bind(keystring->c_str(), on_key, handler.get()))
        return std::unexpected(Error{"the combination is held by another program"});
    m_shortcuts[*keystring] = std::move(handler);
    return {};
}

void GtkShellApp::exit(int code) {
    run_on_ui([self = shared_from_this(), code] {
        self->m_exit_code = code;
        self->save_window_states();
        for (auto& window : self->m_windows)
            if (window->alive()) gtk_widget_destroy(GTK_WIDGET(window->gtk_window()));
        if (self->m_gapp) g_application_quit(G_APPLICATION(self->m_gapp));
        else std::exit(code);
    });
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
    if (!facilities.url_opener || !url_allowed(uri, m_context.grants.url_patterns)) return;
    GError* raw = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw)) {
        auto error = GErrorPtr(raw);
        shell_log().warn("cannot open {}: {}", uri, error->message);
    }
}

void GtkShellApp::on_page_message(const std::string& label, WebKitWebView* view, JSCValue* message,
                                  WebKitScriptMessageReply* reply) {
    Responder responder(std::make_shared<ReplySink>(jsc_value_get_context(message), reply));
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    if (uri == nullptr || !is_own_origin(m_context, uri)) {
        responder.reject("the bridge answers only the program's own pages");
        return;
    }
    GCharPtr text(jsc_value_is_string(message) ? jsc_value_to_string(message) : nullptr);
    auto parsed = text ? Json::parse(text.get(), nullptr, false) : Json();
    if (!parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
        responder.reject("malformed bridge message");
        return;
    }
    std::string name = parsed["cmd"].get<std::string>();
    Json args = parsed.contains("args") ? std::move(parsed["args"]) : Json::object();
    if (name.starts_with("shell:")) {
        run_shell_command(label, std::string_view(name).substr(6), args, std::move(responder));
        return;
    }
    CommandCall call{name, std::move(args), shared_from_this(), label, std::move(responder)};
    if (!command_handler || !command_handler(call)) call.responder.reject(fmt::format("Command {} not found", name));
}

void GtkShellApp::run_shell_command(const std::string& label, std::string_view name, const Json& args,
                                    Responder responder) {
    auto granted = [this](std::string_view command) {
        return std::ranges::find(m_context.grants.shell_commands, command) != m_context.grants.shell_commands.end();
    };
    auto text_arg = [&args](const char* key) {
        return args.is_object() && args.contains(key) && args[key].is_string() ? args[key].get<std::string>()
                                                                               : std::string();
    };
    if (name == "open_url" && granted(name)) {
        std::string url = text_arg("url");
        if (!facilities.url_opener || !url_allowed(url, m_context.grants.url_patterns)) {
            responder.reject(fmt::format("URL not allowed by the opener: {} (only mailto:, tel:, http: and https:)", url));
            return;
        }
        GError* raw = nullptr;
        if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw)) {
            auto error = GErrorPtr(raw);
            responder.reject(error->message);
            return;
        }
        responder.resolve(nullptr);
        return;
    }
    if (name == "window") {
        std::string op = text_arg("op");
        auto target = window(label);
        if (!granted(op) || target == nullptr) {
            responder.reject(fmt::format("window operation {} is not granted", op));
            return;
        }
        Result<void> done = op == "show"             ? target->show()
                            : op == "hide"           ? target->hide()
                            : op == "set_focus"      ? target->set_focus()
                            : op == "minimize"       ? target->minimize()
                            : op == "start_dragging" ? target->start_dragging()
                                                     : std::unexpected(Error{"unknown window operation " + op});
        if (done) responder.resolve(nullptr);
        else responder.reject(done.error().message);
        return;
    }
    responder.reject(fmt::format("shell command {} is not granted", name));
}

}  // namespace shell::gtk
