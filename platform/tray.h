#pragma once
// The notification-area icon with its context menu. Made, used and dropped on the UI thread, where
// its handlers run too. The icon stays for as long as the object lives.

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace platform {

enum class TrayEntryKind { Item, Check, Separator };

struct TrayEntry {
    TrayEntryKind kind = TrayEntryKind::Item;
    std::string id;  // empty for a separator
    std::string text;
    bool checked = false;
};

enum class TrayButton { Left, Right, Middle };
enum class TrayButtonState { Down, Up };

struct TrayIconEvent {
    TrayButton button;
    TrayButtonState state;
};

class Tray;

struct TraySpec {
    std::string id;
    std::string tooltip;
    // The icon's name in the desktop's icon theme, and the picture itself (PNG) for desktops that
    // do not have the theme's icon.
    std::string icon_name;
    std::span<const unsigned char> icon_png;
    std::vector<TrayEntry> menu;
    // The chosen item's id, with the tray that holds its check mark. A check item has already
    // changed its mark when this runs.
    std::function<void(Tray& menu, const std::string& id)> on_menu;
    std::function<void(const TrayIconEvent&)> on_icon;
    // Runs when no tray host is there to show the icon; the icon appears once one comes.
    std::function<void(const std::string& why)> on_unhosted;
};

class Tray {
public:
    virtual ~Tray() = default;
    // The check mark of a check item; an error for an id that names no check item.
    virtual orvenko::Result<bool> checked(std::string_view id) const = 0;
    virtual orvenko::Result<void> set_checked(std::string_view id, bool checked) = 0;
};

orvenko::Result<std::unique_ptr<Tray>> make_tray(TraySpec spec);

}  // namespace platform
