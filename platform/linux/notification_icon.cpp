#include "platform/linux/notification_icon.h"

#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include <glib.h>

#include "platform/autostart.h"

namespace platform::linux_desktop {

namespace fs = std::filesystem;

namespace {

bool is_file(const fs::path& path) {
    std::error_code ignored;
    return fs::is_regular_file(path, ignored);
}

// Any size of the theme will do: the server scales what it finds.
bool hicolor_has(const fs::path& data_dir, std::string_view name) {
    std::error_code error;
    fs::directory_iterator sizes(data_dir / "icons" / "hicolor", error);
    for (; !error && sizes != fs::directory_iterator(); sizes.increment(error)) {
        const auto apps = sizes->path() / "apps";
        if (is_file(apps / (std::string(name) + ".png")) || is_file(apps / (std::string(name) + ".svg"))) return true;
    }
    return false;
}

std::vector<fs::path> data_dirs_of_this_session() {
    std::vector<fs::path> dirs{g_get_user_data_dir()};
    for (const gchar* const* dir = g_get_system_data_dirs(); *dir != nullptr; ++dir) dirs.emplace_back(*dir);
    return dirs;
}

// The build puts the scaled icon at this place relative to the program's own folder.
fs::path picture_beside_program() {
    auto program = running_program();
    if (!program) return {};
    return (program->parent_path() / PAVLUNE_ICON_BESIDE_PROGRAM).lexically_normal();
}

}  // namespace

std::string notification_icon(std::string_view name, std::span<const fs::path> data_dirs,
                              std::span<const fs::path> pictures) {
    for (const auto& dir : data_dirs)
        if (hicolor_has(dir, name)) return std::string(name);
    for (const auto& picture : pictures)
        if (picture.is_absolute() && is_file(picture)) return picture.string();
    return std::string(name);
}

std::string program_notification_icon(std::string_view name) {
    // The first notification decides; installing or removing the program under a running copy is
    // not worth a look at the disk for every notification.
    static std::mutex mutex;
    static std::map<std::string, std::string, std::less<>> found;
    std::scoped_lock lock(mutex);
    if (auto it = found.find(name); it != found.end()) return it->second;
    const auto dirs = data_dirs_of_this_session();
    const fs::path pictures[] = {picture_beside_program()};
    return found.emplace(std::string(name), notification_icon(name, dirs, pictures)).first->second;
}

}  // namespace platform::linux_desktop
