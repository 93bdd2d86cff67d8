#include "shell/host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "base/files.h"
#include "base/log.h"

namespace shell {

namespace {

constexpr int kExitSetupFailed = 101;
// A later launch that could neither hand over nor safely run beside the instance that holds the name.
constexpr int kExitHandOverFailed = 2;

spdlog::logger& shell_log() { return orvenko::log::target(orvenko::log::kCoreTarget); }

UrlOpener url_opener(const Facilities& facilities, const config::Grants& grants, Backend& backend) {
    if (!facilities.url_opener) return {};
    return UrlOpener(grants.url_patterns, [&backend](std::string_view url) { return backend.launch_url(url); });
}

}  // namespace

Host::Host(std::vector<std::string> args, HostConfig config, config::AppContext context,
           std::unique_ptr<Backend> backend)
    : App(backend->ui_thread()),
      m_args(std::move(args)),
      m_context(std::move(context)),
      m_config(std::move(config)),
      m_backend(std::move(backend)),
      m_runtime(std::make_unique<Runtime>()),
      m_url_opener(url_opener(m_config.facilities, m_context.grants, *m_backend)),
      m_bridge(m_context, m_shell_commands, m_config.command_handler) {
    m_hooks.page_hook = m_config.facilities.url_opener ? m_config.facilities.page_hook : PageHook::Off;
    m_hooks.open_outside = [this](const std::string& uri) { open_outside(uri); };
    m_hooks.on_message = [this](const BridgeMessage& message) { m_bridge.on_message(shared_from_this(), message); };
    m_hooks.on_stray_message = [this](std::string_view label, std::shared_ptr<Responder::Sink> reply) {
        m_bridge.on_stray_message(label, std::move(reply));
    };
}

Host::~Host() = default;

Result<std::filesystem::path> Host::app_data_dir() const {
    auto base = m_backend->user_data_home();
    if (base.empty()) return orvenko::fail("no user data folder is known");
    return base / std::string(m_context.identity.identifier);
}

Result<void> Host::build() {
    if (auto ready = m_backend->init(m_context); !ready) return ready;
    const auto& facilities = m_config.facilities;
    if (facilities.deep_links) {
        // The program's own command line: nobody listens yet, so the link is only kept; the set-up
        // step follows it from the arguments itself.
        m_deep_links = std::make_unique<DeepLinkFacility>(m_context.deep_link_schemes);
        m_deep_links->take_arguments(m_args);
    }
    auto later = [this](std::vector<std::string> args, std::string cwd) {
        if (m_config.facilities.on_second_launch)
            m_config.facilities.on_second_launch(shared_from_this(), std::move(args), std::move(cwd));
    };
    auto launched = m_backend->open_application(facilities.single_instance ? Instances::One : Instances::Many,
                                                {.own = [this] { start(); }, .later = std::move(later)});
    if (!launched) {
        shell_log().error("{}", launched.error().message);
        m_backend->show_error_dialog(m_context.identity.product_name,
                                     fmt::format("{} is already running but does not answer, so it cannot be opened "
                                                 "again now. Wait a moment and try again.",
                                                 m_context.identity.product_name));
    }
    if (!launched || *launched == LaunchOutcome::HandedOver) {
        m_backend->close_application();
        std::exit(launched ? 0 : kExitHandOverFailed);
    }
    return {};
}

void Host::run() {
    int status = m_backend->run();
    std::exit(m_exit_code != 0 ? m_exit_code : status);
}

void Host::start() {
    // Nothing of the program is put away: the windows, the pages and their web process end with it.
    auto failed = [](const Error& error) {
        std::fprintf(stderr, "Failed to setup app: %s\n", error.message.c_str());
        std::fflush(stderr);
        std::_Exit(kExitSetupFailed);
    };
    if (auto created = create_windows(); !created) failed(created.error());
    if (m_config.setup_step)
        if (auto done = m_config.setup_step(shared_from_this()); !done) failed(done.error());
}

Result<void> Host::create_windows() {
    auto data_dir = app_data_dir();
    if (!data_dir) return std::unexpected(data_dir.error());
    // Made here, before the web view's data manager would make it open to everyone; the set-up
    // step then finds it made.
    if (auto made = orvenko::make_private_folder(*data_dir); !made) return std::unexpected(made.error());
    m_backend->prepare_pages(*data_dir, m_hooks);
    const auto& facilities = m_config.facilities;
    WindowStates saved;
    if (facilities.window_state_kinds != 0)
        saved = load_window_states(*data_dir / facilities.window_state_file, facilities.window_state_kinds);
    auto monitors = m_backend->monitors();
    for (const auto& spec : m_context.windows) {
        auto it = saved.find(spec.label);
        const auto remembered = it == saved.end() ? std::nullopt : std::optional(it->second);
        const Placement sized = place_window(spec, remembered, monitors);
        // Where the window goes is decided as it shows, against the monitors of that moment, and on
        // a display that places windows itself never: until then it keeps the place it was saved
        // at, which is what is saved again for a window that never shows.
        const Placement placement{.width = sized.width,
                                  .height = sized.height,
                                  .x = remembered ? remembered->x : std::nullopt,
                                  .y = remembered ? remembered->y : std::nullopt,
                                  .anchor = Anchor::Content};
        auto window = m_backend->create_window(spec, placement);
        if (!window) return orvenko::fail(fmt::format("cannot create the web view of window {}", spec.label));
        for (const auto& rule : m_config.window_rules) window->on_event(rule);
        m_windows.push_back(std::move(window));
    }
    return {};
}

std::shared_ptr<Window> Host::window(std::string_view label) {
    // The list is fixed after start-up; a destroyed window counts as missing.
    auto it = std::ranges::find_if(m_windows, [label](const auto& w) { return w->label() == label; });
    if (it == m_windows.end()) return nullptr;
    if (ui_thread().is_current() && !(*it)->alive()) return nullptr;
    return *it;
}

void Host::deliver_event(const std::optional<std::string>& label, const std::string& event,
                         const std::string& payload_json) {
    const std::string script = event_script(event, payload_json);
    for (const auto& window : m_windows)
        if (!label || window->label() == *label) window->run_script(script);
}

void Host::register_shortcut(const ShortcutRequest& shortcut, ShortcutPressed on_press, ShortcutOutcome on_outcome) {
    if (!m_config.facilities.global_shortcuts) return on_outcome(orvenko::fail("global shortcuts are not enabled"));
    m_backend->add_shortcut(shortcut, std::move(on_press), std::move(on_outcome));
}

void Host::exit_now(int code) {
    m_exit_code = code;
    save_window_states();
    for (const auto& window : m_windows) window->close();
    if (!m_backend->quit()) std::exit(code);
}

void Host::save_window_states() {
    const auto& facilities = m_config.facilities;
    if (facilities.window_state_kinds == 0) return;
    auto data_dir = app_data_dir();
    if (!data_dir) return;
    WindowStates states;
    for (const auto& window : m_windows)
        if (window->alive()) states.emplace(window->label(), window->current_state());
    shell::save_window_states(*data_dir / facilities.window_state_file, states, facilities.window_state_kinds);
}

void Host::open_outside(const std::string& uri) {
    auto opened = m_url_opener.open(uri);
    if (!opened && !opened.error().is(orvenko::Code::UrlNotAllowed))
        shell_log().warn("cannot open {}: {}", uri, opened.error().message);
}

}  // namespace shell
