#pragma once
// The icon that the program's notifications name in a test's session, by the program's own rule:
// its name where the hicolor theme of the session's data folders holds it, as it does on a machine
// where the package is installed, else the picture the build made. The suite runs on machines with
// the package installed and without.

#include <filesystem>
#include <string>
#include <vector>

#include <glib.h>

#include "platform/linux/notification_icon.h"

namespace test_support {

inline constexpr const char* kProgramIconName = "com.orvenko.pavlune";

// `user_data_home` is the program's XDG_DATA_HOME; the system's data folders are the test's own.
inline std::string program_icon_in_session(const std::filesystem::path& user_data_home,
                                           const std::filesystem::path& build_picture) {
    std::vector<std::filesystem::path> data_dirs{user_data_home};
    for (const gchar* const* dir = g_get_system_data_dirs(); *dir != nullptr; ++dir) data_dirs.emplace_back(*dir);
    const std::filesystem::path pictures[] = {std::filesystem::weakly_canonical(build_picture)};
    return platform::linux_desktop::notification_icon(kProgramIconName, data_dirs, pictures);
}

}  // namespace test_support
