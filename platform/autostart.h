#pragma once
// Starting the program when the user logs in. Outside a sandbox it is the desktop's autostart
// entry, a file in the user's autostart folder; inside one it is the desktop portal's background
// request, which writes that entry on the sandbox's behalf. Any thread; each call may wait on the
// disk or on the portal.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace platform {

// The full path of the running program file.
orvenko::Result<std::filesystem::path> running_program();

// The user's autostart folder: $XDG_CONFIG_HOME/autostart, or ~/.config/autostart.
orvenko::Result<std::filesystem::path> autostart_folder();

// True when `name`.desktop exists in the autostart folder, is a valid desktop entry and is not
// hidden. An entry that is missing or cannot be read as a regular file of an entry's size is off,
// not an error.
orvenko::Result<bool> autostart_entry_enabled(std::string_view name);

// Writes `name`.desktop, replacing an existing one, with `display_name` as its name and `command`
// (the program first) as what it runs. The folder is made when it is missing.
orvenko::Result<void> write_autostart_entry(std::string_view name, std::string_view display_name,
                                            const std::vector<std::string>& command);

// Deletes `name`.desktop; a missing one is no error.
orvenko::Result<void> remove_autostart_entry(std::string_view name);

// What the portal made of a background request.
enum class PortalAutostart { Off, On, RefusedByUser, RefusedByPolicy };

// Asks the portal to start `command` at login (or to stop doing so) and waits for its answer.
orvenko::Result<PortalAutostart> request_portal_autostart(bool enabled, std::string_view reason,
                                                          const std::vector<std::string>& command);

}  // namespace platform
