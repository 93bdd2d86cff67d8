#include "platform/package_identity.h"

#include <filesystem>
#include <system_error>

namespace platform {

bool running_packaged() {
    std::error_code ignored;
    // Flatpak places this file at the root of every sandbox it starts.
    return std::filesystem::exists("/.flatpak-info", ignored);
}

}  // namespace platform
