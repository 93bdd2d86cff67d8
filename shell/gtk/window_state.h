#pragma once
// Window size and position kept between runs in one JSON file of the data folder.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace shell::gtk {

struct SavedWindowState {
    std::optional<int> width, height;
    std::optional<int> x, y;
};

using WindowStates = std::map<std::string, SavedWindowState, std::less<>>;

// Reads the file; a missing or unreadable file gives no saved state.
WindowStates load_window_states(const std::filesystem::path& file, unsigned kinds);
// Writes the file atomically (a temporary file renamed over it); failures are ignored.
void save_window_states(const std::filesystem::path& file, const WindowStates& states, unsigned kinds);

}  // namespace shell::gtk
