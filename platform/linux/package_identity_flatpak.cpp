#include "platform/package_identity.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include <glib.h>

#include "base/glib/ptr.h"

namespace platform {

namespace {

// Flatpak places this file at the root of every sandbox it starts.
constexpr const char* kSandboxInfo = "/.flatpak-info";

}  // namespace

bool running_packaged() {
    std::error_code ignored;
    return std::filesystem::exists(kSandboxInfo, ignored);
}

std::optional<std::string> package_app_id() {
    std::unique_ptr<GKeyFile, orvenko::glib::FreeWith<g_key_file_free>> info(g_key_file_new());
    if (!g_key_file_load_from_file(info.get(), kSandboxInfo, G_KEY_FILE_NONE, nullptr)) return std::nullopt;
    orvenko::glib::GCharPtr name(g_key_file_get_string(info.get(), "Application", "name", nullptr));
    if (!name || *name == '\0') return std::nullopt;
    return std::string(name.get());
}

}  // namespace platform
