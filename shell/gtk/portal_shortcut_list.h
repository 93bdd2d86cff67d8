#pragma once
// The list of shortcuts that the desktop portal's calls and answers carry, of D-Bus type
// a(sa{sv}): each shortcut's id with its details. The program sends it with the description and the
// preferred keys; the desktop answers it with the keys it bound. Any thread.

#include <map>
#include <span>
#include <string>

#include <glib.h>

#include "shell/shortcut.h"

namespace shell::gtk {

// The keys that the desktop bound, by shortcut id, as it describes them to the user ("Ctrl+Shift+A");
// empty for a shortcut it took without keys.
using PortalTriggers = std::map<std::string, std::string, std::less<>>;

// The list to ask for `shortcuts`, as a floating reference.
GVariant* portal_shortcut_list(std::span<const ShortcutRequest> shortcuts);

// What a desktop's answer binds; null for an answer without a list. A desktop is another program: past
// `kMaxPortalShortcuts` entries the list is not read, and a description is cut to its first
// `kMaxTriggerCodePoints` characters.
PortalTriggers read_portal_triggers(GVariant* list);

inline constexpr std::size_t kMaxPortalShortcuts = 64;
inline constexpr std::size_t kMaxTriggerCodePoints = 64;

}  // namespace shell::gtk
