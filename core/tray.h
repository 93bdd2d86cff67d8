#pragma once
// The tray icon and its menu: the way back to the program while its windows are hidden. Built once
// by the set-up step; its handlers run on the UI thread.

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "core/core.h"
#include "platform/tray.h"
#include "shell/shell.h"

namespace orvenko {

// Creates the menu and the icon. The icon stays for as long as the returned tray lives; the tray is
// also registered as state, where a switch of start at login made elsewhere finds it. The "Start at
// login" item is checked when the registration, read here, says it is on. UI thread.
Result<std::shared_ptr<platform::Tray>> build_tray(const std::shared_ptr<shell::App>& app, const Core& core);

// Sets the mark of the "Start at login" item to the state in force after a switch that did not
// come from the item itself (a page's startup_set). Before the tray exists, nothing. UI thread.
void show_autostart_state(shell::App& app, bool enabled);

// Runs the action of the menu item `id`; `menu` holds the item's check mark. The "Start at login"
// switch waits for the registration to change. UI thread.
void on_tray_menu(const std::shared_ptr<shell::App>& app, platform::Tray& menu, const std::string& id);
// A left click on the icon shows the main window; every other event does nothing. UI thread.
void on_tray_icon(shell::App& app, const platform::TrayIconEvent& event);

// `base` without its trailing "/" characters, followed by `suffix`.
std::string extension_url(std::string_view base, std::string_view suffix);

}  // namespace orvenko
