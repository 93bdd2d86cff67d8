#include "core/tray.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/log.h"
#include "base/weak_hold.h"
#include "config/asset_table.h"
#include "core/desktop_identity.h"
#include "core/startup.h"
#include "core/toast.h"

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

// The item changed its mark when chosen: it shows what the user asked for. The switch runs here,
// on the UI thread, which waits for it; the mark then shows the state in force.
void switch_autostart(const Core& core, platform::Tray& menu) {
    bool enabled = menu.checked(kAutostart).value_or(false);
    auto state = set_autostart(core.product.id, enabled, core.product.brand);
    if (!state) {
        tray_log().warn("autostart: {}", state.error().message);
        (void)menu.set_checked(kAutostart, !enabled);
        return;
    }
    (void)menu.set_checked(kAutostart, *state);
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
    // A registration that cannot be read leaves the item unchecked, without a word.
    const bool autostart = autostart_enabled(core.product.id).value_or(false);
    auto tray = platform::make_tray(platform::TraySpec{
        .id = "main",
        .tooltip = std::string(core.product.brand),
        .icon_name = desktop_identity().app_id,
        .icon_png = window_icon_png(),
        .menu = tray_menu(core.product, autostart),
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
    return shared;
}

void show_autostart_state(shell::App& app, bool enabled) {
    if (auto tray = app.state().get<platform::Tray>()) (void)tray->set_checked(kAutostart, enabled);
}

void on_tray_menu(const std::shared_ptr<shell::App>& app, platform::Tray& menu, const std::string& id) {
    auto core = app->state().get<Core>();
    if (!core) return;
    if (id == "open") {
        show_main(*app);
    } else if (id == "ext") {
        (void)app->open_url(extension_url(core->product.base, "/extension"));
    } else if (id == "test") {
        show_test_toast(app, *core);
    } else if (id == kAutostart) {
        switch_autostart(*core, menu);
    } else if (id == "quit") {
        app->exit(0);
    }
}

void on_tray_icon(shell::App& app, const platform::TrayIconEvent& event) {
    if (event.button == platform::TrayButton::Left && event.state == platform::TrayButtonState::Up) show_main(app);
}

}  // namespace orvenko
