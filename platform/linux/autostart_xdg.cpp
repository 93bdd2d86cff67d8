// Start at login outside a sandbox: an entry in the user's autostart folder, which the desktop
// session reads when the user logs in (the XDG autostart rules).

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <fmt/format.h>
#include <glib.h>

#include "base/files.h"
#include "base/glib/error.h"
#include "base/glib/ptr.h"
#include "platform/autostart.h"
#include "platform/linux/desktop_exec.h"

namespace platform {

namespace {

using orvenko::glib::GErrorPtr;
using KeyFilePtr = std::unique_ptr<GKeyFile, orvenko::glib::FreeWith<g_key_file_free>>;

constexpr const char* kGroup = G_KEY_FILE_DESKTOP_GROUP;
// The entry this program writes is a few hundred bytes.
constexpr std::size_t kMaxEntryBytes = 64 * 1024;

std::filesystem::path entry_path(const std::filesystem::path& folder, std::string_view name) {
    return folder / (std::string(name) + ".desktop");
}

// The entry as a session reads it: a desktop entry group, an application with something to run,
// and not hidden.
bool counts_as_on(GKeyFile* entry) {
    if (!g_key_file_has_group(entry, kGroup)) return false;
    orvenko::glib::GCharPtr type(g_key_file_get_string(entry, kGroup, G_KEY_FILE_DESKTOP_KEY_TYPE, nullptr));
    if (!type || std::strcmp(type.get(), G_KEY_FILE_DESKTOP_TYPE_APPLICATION) != 0) return false;
    orvenko::glib::GCharPtr exec(g_key_file_get_string(entry, kGroup, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr));
    if (!exec || *exec == '\0') return false;
    return !g_key_file_get_boolean(entry, kGroup, G_KEY_FILE_DESKTOP_KEY_HIDDEN, nullptr);
}

}  // namespace

orvenko::Result<std::filesystem::path> running_program() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return orvenko::fail(fmt::format("cannot find the program's own file: {}", error.message()));
    return path;
}

orvenko::Result<std::filesystem::path> autostart_folder() {
    // Only an absolute XDG_CONFIG_HOME counts; a relative one is ignored, as the XDG rules say.
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    if (config_home != nullptr && config_home[0] == '/') return std::filesystem::path(config_home) / "autostart";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') home = g_get_home_dir();
    if (home == nullptr || home[0] != '/') return orvenko::fail("no home folder is known");
    return std::filesystem::path(home) / ".config" / "autostart";
}

orvenko::Result<bool> autostart_entry_enabled(std::string_view name) {
    auto folder = autostart_folder();
    if (!folder) return orvenko::fail(folder.error());
    // Anything may lie at the path: only a regular file of an entry's size is read, and a FIFO is
    // never waited on. Whatever cannot be read as such (a folder, a FIFO, a file too large) is no
    // entry a session would start anything from.
    auto bytes = orvenko::read_regular_file(entry_path(*folder, name), kMaxEntryBytes);
    if (!bytes || !*bytes) return false;
    KeyFilePtr entry(g_key_file_new());
    GError* raw = nullptr;
    if (g_key_file_load_from_data(entry.get(), (*bytes)->data(), (*bytes)->size(), G_KEY_FILE_NONE, &raw))
        return counts_as_on(entry.get());
    // Not a key file at all: the session would not start anything from it.
    GErrorPtr error(raw);
    return false;
}

orvenko::Result<void> write_autostart_entry(std::string_view name, std::string_view display_name,
                                            const std::vector<std::string>& command) {
    auto exec = linux_desktop::exec_line(command);
    if (!exec) return orvenko::fail(exec.error());
    auto folder = autostart_folder();
    if (!folder) return orvenko::fail(folder.error());
    std::error_code error;
    std::filesystem::create_directories(*folder, error);
    if (error) return orvenko::fail(fmt::format("cannot create {}: {}", folder->string(), error.message()));

    KeyFilePtr entry(g_key_file_new());
    g_key_file_set_string(entry.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_TYPE, G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
    g_key_file_set_string(entry.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_NAME, std::string(display_name).c_str());
    // The key file escapes the value itself (a backslash becomes two), after the Exec quoting.
    g_key_file_set_string(entry.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_EXEC, exec->c_str());
    g_key_file_set_boolean(entry.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_TERMINAL, FALSE);

    // Written to a temporary file beside it and renamed, so a reader never sees half an entry and a
    // failed write leaves the old entry and nothing else behind.
    auto path = entry_path(*folder, name);
    GError* raw = nullptr;
    if (!g_key_file_save_to_file(entry.get(), path.c_str(), &raw))
        return orvenko::fail(
            fmt::format("cannot write {}: {}", path.string(), orvenko::glib_error(GErrorPtr(raw).get()).message));
    return {};
}

orvenko::Result<void> remove_autostart_entry(std::string_view name) {
    auto folder = autostart_folder();
    if (!folder) return orvenko::fail(folder.error());
    auto path = entry_path(*folder, name);
    std::error_code error;
    std::filesystem::remove(path, error);
    // A missing entry or folder is already off.
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
        return orvenko::fail(fmt::format("cannot delete {}: {}", path.string(), error.message()));
    return {};
}

}  // namespace platform
