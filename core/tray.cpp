#include "core/tray.h"

#include <algorithm>

#include <asio/post.hpp>

#include <fmt/format.h>

#include "base/fatal.h"
#include "base/log.h"
#include "base/weak_hold.h"
#include "config/asset_table.h"
#include "core/commands.h"
#include "core/desktop_identity.h"
#include "core/startup.h"

namespace orvenko {

namespace {

spdlog::logger& tray_log() { return log::target("orvenko_core::tray"); }

constexpr std::string_view kAutostart = "autostart";

// The product logo that the windows carry as their icon.
std::span<const unsigned char> window_icon_png() {
    auto assets = config::embedded_assets();
    auto it = std::ranges::find(assets, std::string_view("icon.png"), &config::EmbeddedFile::path);
    return it == assets.end() ? std::span<const unsigned char>() : it->bytes;
}

std::vector<platform::TrayEntry> tray_menu(const ProductInfo& product, bool autostart) {
    using platform::TrayEntryKind;
    return {
        {TrayEntryKind::Item, "open", fmt::format("Open {}", product.brand)},
        {TrayEntryKind::Item, "ext", "Get the browser extension"},
        {TrayEntryKind::Item, "test", "Send a test notification"},
        {TrayEntryKind::Separator, "", ""},
        {TrayEntryKind::Check, std::string(kAutostart), "Start at login", autostart},
        {TrayEntryKind::Separator, "", ""},
        {TrayEntryKind::Item, "quit", "Exit"},
    };
}

// Whether the check mark already shows a switch made since the tray was built, which the first
// reading of the registration, should it answer later, must not undo. UI thread.
struct AutostartMark {
    bool settled = false;
};

void show_mark(platform::Tray& tray, AutostartMark& mark, bool checked) {
    mark.settled = true;
    (void)tray.set_checked(kAutostart, checked);
}

// Start at login waits on the disk or, in a sandbox, on the desktop portal for up to two minutes,
// so the tray asks for it on the blocking pool, one request at a time in the order they were made,
// and each answer reaches `answer` on the UI thread in that order. Nothing on the way holds the
// application, which may end first.
template <class Work, class Answer>
void ask_off_the_ui_thread(shell::App& app, Work work, Answer answer) {
    std::weak_ptr<platform::Tray> tray = app.state().get<platform::Tray>();
    auto mark = app.state().get<AutostartMark>();
    if (!mark) return;
    asio::post(app.runtime().blocking_in_order(),
               [ui = app.shared_ui_thread(), tray, mark, work = std::move(work), answer = std::move(answer)]() mutable {
                   auto result = fatal::run_or_end({"blocking work", "of the tray"}, work);
                   ui->post([tray, mark, answer = std::move(answer), result = std::move(result)] {
                       if (auto alive = tray.lock()) answer(*alive, *mark, result);
                   });
               });
}

void read_autostart_into_mark(shell::App& app, const Core& core) {
    ask_off_the_ui_thread(
        app, [id = std::string(core.product.id)] { return autostart_enabled(id); },
        [](platform::Tray& tray, AutostartMark& mark, const Result<bool>& enabled) {
            // A registration that cannot be read leaves the item unchecked, without a word.
            if (!mark.settled && enabled.value_or(false)) (void)tray.set_checked(kAutostart, true);
        });
}

void switch_autostart(shell::App& app, const Core& core, platform::Tray& menu) {
    // The item changed its mark when chosen: it shows what the user asked for.
    bool enabled = menu.checked(kAutostart).value_or(false);
    ask_off_the_ui_thread(
        app,
        [id = std::string(core.product.id), brand = std::string(core.product.brand), enabled] {
            return set_autostart(id, enabled, brand);
        },
        [enabled](platform::Tray& tray, AutostartMark& mark, const Result<bool>& state) {
            if (!state) {
                tray_log().warn("autostart: {}", state.error().message);
                show_mark(tray, mark, !enabled);
                return;
            }
            show_mark(tray, mark, *state);
        });
}

}  // namespace

std::string extension_url(std::string_view base, std::string_view suffix) {
    auto end = base.find_last_not_of('/');
    std::string url(end == std::string_view::npos ? std::string_view() : base.substr(0, end + 1));
    url += suffix;
    return url;
}

Result<std::shared_ptr<platform::Tray>> build_tray(const std::shared_ptr<shell::App>& app, const Core& core) {
    auto warned = std::make_shared<bool>(false);
    auto tray = platform::make_tray(platform::TraySpec{
        .id = "main",
        .tooltip = std::string(core.product.brand),
        .icon_name = desktop_identity().app_id,
        .icon_png = window_icon_png(),
        // Unchecked until the registration has been read.
        .menu = tray_menu(core.product, false),
        // The handlers outlive no application, yet must not keep it alive through the tray it owns.
        .on_menu = while_alive(app, &on_tray_menu),
        .on_icon = while_alive(app, [](const std::shared_ptr<shell::App>& alive,
                                       const platform::TrayIconEvent& event) { on_tray_icon(*alive, event); }),
        // The program goes on without an icon; the icon appears if a tray host starts later.
        .on_unhosted =
            [warned](const std::string& why) {
                if (!std::exchange(*warned, true)) tray_log().warn("no tray icon: {}", why);
            },
    });
    if (!tray) return fail(tray.error());
    std::shared_ptr<platform::Tray> shared = std::move(*tray);
    app->state().manage(shared);
    app->state().manage(std::make_shared<AutostartMark>());
    read_autostart_into_mark(*app, core);
    return shared;
}

void show_autostart_state(shell::App& app, bool enabled) {
    auto tray = app.state().get<platform::Tray>();
    auto mark = app.state().get<AutostartMark>();
    if (tray && mark) show_mark(*tray, *mark, enabled);
}

void on_tray_menu(const std::shared_ptr<shell::App>& app, platform::Tray& menu, const std::string& id) {
    auto core = app->state().get<Core>();
    if (!core) return;
    if (id == "open") {
        show_main(*app);
    } else if (id == "ext") {
        (void)app->open_url(extension_url(core->product.base, "/extension"));
    } else if (id == "test") {
        // Shown whatever the "notifications" setting says.
        commands::test_toast(app, *core);
    } else if (id == kAutostart) {
        switch_autostart(*app, *core, menu);
    } else if (id == "quit") {
        app->exit(0);
    }
}

void on_tray_icon(shell::App& app, const platform::TrayIconEvent& event) {
    if (event.button == platform::TrayButton::Left && event.state == platform::TrayButtonState::Up) show_main(app);
}

}  // namespace orvenko
