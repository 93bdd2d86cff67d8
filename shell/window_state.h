#pragma once
// Window size and position kept between runs in one JSON file of the data folder. UI thread (each
// call waits on the disk briefly).

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace shell {

enum WindowStateKind : unsigned { kWindowSize = 1u << 0, kWindowPosition = 1u << 1 };

struct SavedWindowState {
    std::optional<int> width, height;
    std::optional<int> x, y;
};

using WindowStates = std::map<std::string, SavedWindowState, std::less<>>;

// Reads the file. A missing file gives no saved state; a file that cannot be used (not a regular
// file, too large, unreadable, not a JSON object) gives none either, with one warning that names it
// and says why, and the next save replaces it.
WindowStates load_window_states(const std::filesystem::path& file, unsigned kinds);
// Writes the file atomically (a temporary file renamed over it); a failure is logged, nothing more.
void save_window_states(const std::filesystem::path& file, const WindowStates& states, unsigned kinds);

}  // namespace shell
