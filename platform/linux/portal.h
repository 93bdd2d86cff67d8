#pragma once
// What every request to the desktop portal names: the portal itself, and a token of the program's
// own that fixes the request object's path before the call, so that no answer on it is missed.

#include <atomic>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace platform::linux_desktop {

inline constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
inline constexpr const char* kPortalRequest = "org.freedesktop.portal.Request";

// A token not used before in this process, e.g. "autostart_3". Any thread.
inline std::string portal_token(std::string_view purpose) {
    static std::atomic<unsigned> counter{0};
    return fmt::format("{}_{}", purpose, ++counter);
}

}  // namespace platform::linux_desktop
