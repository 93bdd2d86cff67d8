#include "shell/gtk/window_state.h"

#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "shell/builder.h"

namespace shell::gtk {

namespace {

std::optional<int> read_int(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<int>();
}

}  // namespace

WindowStates load_window_states(const std::filesystem::path& file, unsigned kinds) {
    WindowStates states;
    std::ifstream in(file);
    if (!in) return states;
    auto json = nlohmann::json::parse(in, nullptr, false);
    if (!json.is_object()) return states;
    for (auto& [label, value] : json.items()) {
        if (!value.is_object()) continue;
        SavedWindowState state;
        if (kinds & kWindowSize) {
            state.width = read_int(value, "width");
            state.height = read_int(value, "height");
        }
        if (kinds & kWindowPosition) {
            state.x = read_int(value, "x");
            state.y = read_int(value, "y");
        }
        states.emplace(label, state);
    }
    return states;
}

void save_window_states(const std::filesystem::path& file, const WindowStates& states, unsigned kinds) {
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [label, state] : states) {
        auto& entry = json[label] = nlohmann::json::object();
        if ((kinds & kWindowSize) && state.width && state.height) {
            entry["width"] = *state.width;
            entry["height"] = *state.height;
        }
        if ((kinds & kWindowPosition) && state.x && state.y) {
            entry["x"] = *state.x;
            entry["y"] = *state.y;
        }
    }
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    auto temporary = file;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        if (!(out << json.dump(2))) return;
    }
    std::filesystem::rename(temporary, file, ignored);
}

}  // namespace shell::gtk
