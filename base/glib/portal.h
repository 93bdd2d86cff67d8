#pragma once
// What every request to the desktop portal names: the portal itself, and a token of the program's
// own that fixes the request object's path before the call, so that no answer on it is missed.
// Shared by the GTK shell and the Linux platform services; only code that links GLib includes it.

#include <atomic>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <gio/gio.h>

namespace orvenko::glib {

inline constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
inline constexpr const char* kPortalRequest = "org.freedesktop.portal.Request";

// Response codes of a portal request.
inline constexpr guint32 kPortalResponseSuccess = 0;
inline constexpr guint32 kPortalResponseCancelled = 1;

// A token not used before in this process, e.g. "autostart_3". Any thread.
inline std::string portal_token(std::string_view purpose) {
    static std::atomic<unsigned> counter{0};
    return fmt::format("{}_{}", purpose, ++counter);
}

// Where the portal puts the object of the request or session that `token` names for this
// connection: under the connection's unique name, without its ":" and with "_" for its dots.
inline std::string portal_object_path(GDBusConnection* bus, std::string_view kind, std::string_view token) {
    std::string sender = g_dbus_connection_get_unique_name(bus) + 1;
    for (char& c : sender)
        if (c == '.') c = '_';
    return fmt::format("{}/{}/{}/{}", kPortalPath, kind, sender, token);
}

}  // namespace orvenko::glib
