#include "core/setup.h"

#include <fmt/format.h>
#include <sqlite3.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <system_error>

#include "base/files.h"
#include "base/log.h"
#include "base/sqlite_error.h"
#include "base/utf8.h"
#include "base/weak_hold.h"
#include "core/deep_links.h"
#include "core/events.h"
#include "core/startup.h"
#include "core/tray.h"

namespace orvenko {

namespace {

namespace fs = std::filesystem;

spdlog::logger& core_log() { return log::target(log::kCoreTarget); }

// The data folder holds the browser link's token and the user's lists: only the user may read it.
// What this start made is made so; what an earlier one left open to others is tightened, with one
// line saying so.
enum class Found { New, Existing };

void keep_to_owner(const fs::path& path, fs::perms allowed, Found found) {
    std::error_code error;
    const auto perms = fs::status(path, error).permissions();
    if (error || (perms & ~allowed) == fs::perms::none) return;
    fs::permissions(path, allowed, fs::perm_options::replace, error);
    if (!error && found == Found::Existing)
        core_log().info("{} was open to other users; now only its owner may use it", path.string());
}

Found found_at(const fs::path& path) {
    std::error_code ignored;
    return fs::exists(path, ignored) ? Found::Existing : Found::New;
}

// The set-up failure's message shows this below SQLite's own words: which file, and what the user
// can do about it. Moving the files aside loses nothing, but only together and out of the folder:
// a new database beside the old one's write-ahead log would take the log for its own. A file that
// another program holds is better left to it.
Error database_failure(std::string_view brand, const fs::path& file, Error error) {
    std::string advice;
    const auto primary = sqlite_primary_code(error);
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        advice = fmt::format(
            "Another program is using {}'s database, {}. Close it, or wait a moment, and start {} "
            "again.",
            brand, file.string(), brand);
    else
        advice = fmt::format(
            "{} could not open its database, {}. To start afresh, move that file, with the {}-wal and {}-shm "
            "files beside it if there are any, to another folder and start {} again: it makes a new, empty "
            "database, and the moved files keep what they held.",
            brand, file.string(), file.filename().string(), file.filename().string(), brand);
    error.message += "\n\n" + advice;
    return error;
}

}  // namespace

void hide_main_on_close(shell::WindowEvent& event) {
    if (event.kind != shell::WindowEventKind::CloseRequested || !event.window || event.window->label() != "main")
        return;
    event.prevent_close = true;
    event.window->hide();
}

shell::WindowEventRule hide_on_blur(std::shared_ptr<shell::Window> window) {
    // The rule lives inside the window it hides, so it holds it weakly: a strong hold would keep the
    // window alive through its own rule.
    return while_alive(window, [](const std::shared_ptr<shell::Window>& alive, shell::WindowEvent& event) {
        if (event.kind == shell::WindowEventKind::FocusLost) alive->hide();
    });
}

std::function<void()> shortcut_handler(std::shared_ptr<shell::App> app, std::shared_ptr<const AppHandler> handler) {
    // The shortcut facility reports presses only; releases never reach here. The application keeps
    // the handler, so the handler must not keep the application.
    return while_alive(app,
                       [handler = std::move(handler)](const std::shared_ptr<shell::App>& alive) { (*handler)(alive); });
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

Result<void> CoreSetup::operator()(const std::shared_ptr<shell::App>& app) {
    // Every reader of the product sees the package version from here on.
    m_product.version = m_package_version;

    // The data folder.
    auto data_dir = app->app_data_dir();
    if (!data_dir) return std::unexpected(data_dir.error());
    const Found folder = found_at(*data_dir);
    if (auto made = make_private_folder(*data_dir); !made) return std::unexpected(made.error());
    keep_to_owner(*data_dir, fs::perms::owner_all, folder);
    core_log().info("{} data dir: {}", m_product.brand, data_dir->string());

    // The database, core tables first, then the application's.
    const auto database = *data_dir / "orvenko.sqlite";
    const Found file = found_at(database);
    auto db = Db::open(database, m_schema);
    if (!db) return fail(database_failure(m_product.brand, database, std::move(db.error())));
    keep_to_owner(database, fs::perms::owner_read | fs::perms::owner_write, file);

    // The web API client; its user agent names the package version set above.
    auto http = Http::make(m_product.base, m_product.version);

    // The Core: from here on, commands that need it can run.
    auto core = std::make_shared<Core>();
    core->product = m_product;
    core->http = std::move(http);
    core->data_dir = *data_dir;
    core->db = std::move(*db);
    app->state().manage(core);

    // The tray icon, kept in the shared state; no tray host on the desktop is no failure, only a
    // warning.
    if (auto tray = build_tray(app, *core); !tray) return std::unexpected(std::move(tray.error()));

    // Windows that hide when they lose the focus; a label without a window is skipped.
    for (const auto& label : m_auto_hide)
        if (auto window = app->window(label)) window->on_event(hide_on_blur(window));

    // Global shortcuts, each on its own; a refused one leaves the others working. A desktop that
    // binds them itself answers later, and nothing waits for it; it answers again each time a
    // shortcut is lost, works again or gets other keys.
    for (const auto& shortcut : m_shortcuts) {
        app->register_shortcut({shortcut.accelerator, shortcut.id, shortcut.description},
                               shortcut_handler(app, shortcut.handler),
                               [accelerator = shortcut.accelerator](Result<void> registered) {
                                   if (registered)
                                       core_log().info("hotkey registered: {}", accelerator);
                                   else
                                       core_log().warn("hotkey {} failed: {}", accelerator, registered.error().message);
                               });
    }

    // Links that started the program, in command-line order (arguments that are not text are
    // skipped), then the links that later launches hand over.
    if (m_on_deep_link) {
        auto args = app->args();
        for (std::size_t i = 1; i < args.size(); ++i)
            if (utf8::is_valid(args[i]) && looks_like_url(args[i])) (*m_on_deep_link)(app, args[i]);
        if (auto* links = app->deep_links()) links->listen(deep_link_listener(app, m_on_deep_link));
    }

    // The jobs start exactly once; the one-time lock is held while the Core's list is filled.
    {
        std::scoped_lock taking(m_jobs.mutex);
        if (m_jobs.value) {
            start_jobs(core->jobs, app, std::move(*m_jobs.value));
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
    app->emit(events::kCoreReady, nullptr);
    return {};
}

}  // namespace orvenko
