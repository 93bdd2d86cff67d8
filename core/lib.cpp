#include "core/lib.h"

#include <chrono>
#include <cstdlib>
#include <fmt/format.h>
#include <algorithm>
#include <system_error>

#include "core/log.h"
#include "core/startup.h"

namespace orvenko {

namespace {

spdlog::logger& core_log() { return log::target("orvenko_core"); }

shell::Error shell_error(std::string text) { return shell::Error{std::move(text)}; }

// The argument list as a list literal: quoted texts, escapes for quotes, backslashes and controls.
std::string quoted_list(const std::vector<std::string>& args) {
    std::string out = "[";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) out += ", ";
        out += '"';
        for (unsigned char c : args[i]) {
            if (c == '"' || c == '\\') out += {'\\', static_cast<char>(c)};
            else if (c == '\n') out += "\\n";
            else if (c == '\r') out += "\\r";
            else if (c == '\t') out += "\\t";
            else if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{{{:x}}}", c);
            else out += static_cast<char>(c);
        }
        out += '"';
    }
    return out + "]";
}

}  // namespace

std::int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void hide_main_on_close(shell::WindowEvent& event) {
    if (event.kind != shell::WindowEventKind::CloseRequested || !event.window || event.window->label() != "main")
        return;
    event.prevent_close = true;
    (void)event.window->hide();
}

shell::WindowEventRule hide_on_blur(std::shared_ptr<shell::Window> window) {
    return [window = std::move(window)](shell::WindowEvent& event) {
        if (event.kind == shell::WindowEventKind::FocusLost) (void)window->hide();
    };
}

std::function<void()> shortcut_handler(std::shared_ptr<shell::App> app, std::shared_ptr<const AppHandler> handler) {
    // The shortcut facility reports presses only; releases never reach here.
    return [app = std::move(app), handler = std::move(handler)] { (*handler)(app); };
}

void on_second_instance(const std::shared_ptr<shell::App>& app, const std::vector<std::string>& args) {
    core_log().info("second instance: {}", quoted_list(args));
    show_main(*app);
}

CoreSetup::CoreSetup(const AppSpec& spec, std::string package_version, std::vector<JobSpec> jobs,
                     std::optional<AppHandler> on_ready)
    : m_product(spec.product),
      m_schema(spec.schema),
      m_auto_hide(spec.auto_hide),
      m_shortcuts(spec.shortcuts),
      m_on_deep_link(spec.on_deep_link),
      m_package_version(std::move(package_version)) {
    m_jobs.value = std::move(jobs);
    m_on_ready.value = std::move(on_ready);
}

shell::Result<void> CoreSetup::operator()(const std::shared_ptr<shell::App>& app) {
    // Every reader of the product sees the package version from here on.
    m_product.version = m_package_version;

    // The data folder.
    auto data_dir = app->app_data_dir();
    if (!data_dir) return std::unexpected(data_dir.error());
    std::error_code error;
    std::filesystem::create_directories(*data_dir, error);
    if (error) return std::unexpected(shell_error(fmt::format("cannot create {}: {}", data_dir->string(), error.message())));
    core_log().info("{} data dir: {}", m_product.brand, data_dir->string());

    // The database, core tables first, then the application's.
    auto db = Db::open(*data_dir / "orvenko.sqlite", m_schema);
    if (!db) return std::unexpected(shell_error(db.error().message));

    // The web API client; its user agent names the package version set above.
    auto http = Http::make(m_product.base, m_product.version);

    // The Core: from here on, commands that need it can run.
    auto core = std::make_shared<Core>();
    core->product = m_product;
    core->http = std::move(http);
    core->data_dir = *data_dir;
    core->db = std::move(*db);
    app->state().manage(core);

    // Windows that hide when they lose the focus; a label without a window is skipped.
    for (const auto& label : m_auto_hide)
        if (auto window = app->window(label)) window->on_event(hide_on_blur(window));

    // Global shortcuts, each on its own; a refused one leaves the others working.
    for (const auto& shortcut : m_shortcuts) {
        if (auto registered = app->register_shortcut(shortcut.accelerator, shortcut_handler(app, shortcut.handler)))
            core_log().info("hotkey registered: {}", shortcut.accelerator);
        else
            core_log().warn("hotkey {} failed: {}", shortcut.accelerator, registered.error().message);
    }

    // The job list moves into the Core exactly once.
    {
        std::scoped_lock taking(m_jobs.mutex);
        if (m_jobs.value) {
            std::scoped_lock filling(core->jobs.mutex);
            core->jobs.value = std::move(*m_jobs.value);
            m_jobs.value.reset();
        }
    }

    // The one-shot hook.
    std::optional<AppHandler> on_ready;
    {
        std::scoped_lock taking(m_on_ready.mutex);
        on_ready = std::exchange(m_on_ready.value, std::nullopt);
    }
    if (on_ready) (*on_ready)(app);

    // Visibility: only the exact argument "--minimized" keeps the main window hidden.
    auto args = app->args();
    bool minimized = args.size() > 1 && std::find(args.begin() + 1, args.end(), "--minimized") != args.end();
    if (!minimized) show_main(*app);

    // Set-up is done; no page listens, but it marks the moment.
    (void)app->emit("core-ready", nullptr);
    return {};
}

void core_run(AppSpec spec, config::AppContext configuration, ConfigureBuilder configure_builder, int argc,
              char** argv) {
    log::install();
    const std::string brand(spec.product.brand);

    auto builder = shell::make_builder(argc, argv);
    builder->single_instance([](const std::shared_ptr<shell::App>& app, std::vector<std::string> args, std::string) {
               on_second_instance(app, args);
           })
        .deep_links()
        .url_opener(shell::PageHook::On)
        .global_shortcuts()
        .window_state(shell::kWindowSize | shell::kWindowPosition, ".window-state.json");

    configure_builder(*builder);

    std::vector<JobSpec> jobs = std::move(spec.jobs);
    std::optional<AppHandler> on_ready = std::move(spec.on_ready);
    auto setup = std::make_shared<CoreSetup>(spec, std::string(configuration.identity.version), std::move(jobs),
                                             std::move(on_ready));
    builder->setup([setup](const std::shared_ptr<shell::App>& app) { return (*setup)(app); });
    builder->on_window_event(hide_main_on_close);

    auto application = builder->build(configuration);
    if (!application) {
        core_log().error("startup failed: {}", application.error().message);
        webview2_failure_dialog(brand, application.error().message);
        std::exit(1);
    }
    (*application)->run();
    std::abort();  // run() ends the process itself
}

}  // namespace orvenko
