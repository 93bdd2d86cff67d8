// Without a desktop there is nowhere to show the icon: the menu is kept, so its check marks still
// answer, and the caller hears that nothing hosts it.

#include <algorithm>

#include <fmt/format.h>

#include "platform/tray.h"

namespace platform {

namespace {

class UnhostedTray final : public Tray {
public:
    explicit UnhostedTray(std::vector<TrayEntry> menu) : m_menu(std::move(menu)) {}

    orvenko::Result<bool> checked(std::string_view id) const override {
        auto* entry = find_check(id);
        if (entry == nullptr) return orvenko::fail(fmt::format("the tray menu has no check item {}", id));
        return entry->checked;
    }
    orvenko::Result<void> set_checked(std::string_view id, bool checked) override {
        auto* entry = const_cast<TrayEntry*>(find_check(id));
        if (entry == nullptr) return orvenko::fail(fmt::format("the tray menu has no check item {}", id));
        entry->checked = checked;
        return {};
    }

private:
    const TrayEntry* find_check(std::string_view id) const {
        auto it = std::ranges::find_if(
            m_menu, [id](const TrayEntry& e) { return e.kind == TrayEntryKind::Check && e.id == id; });
        return it == m_menu.end() ? nullptr : &*it;
    }

    std::vector<TrayEntry> m_menu;
};

}  // namespace

orvenko::Result<std::unique_ptr<Tray>> make_tray(TraySpec spec) {
    if (spec.on_unhosted) spec.on_unhosted("a tray is not available here");
    return std::make_unique<UnhostedTray>(std::move(spec.menu));
}

}  // namespace platform
