/*
 * Loads and saves each window's size and position as a JSON object keyed by window label. Each
 * entry holds an optional width, height, x and y. The `kinds` bits choose which pairs are read and
 * written. read_window_states reports why a file is unusable. load_window_states turns that into
 * an empty map and one warning. Saving writes only pairs whose two members are both set.
 */
#include "shell/window_state.h"

#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/json_reader.h"
#include "base/log.h"

namespace shell {

namespace {

// Three windows need a few hundred bytes; the bounds leave room for labels of older versions.
constexpr orvenko::JsonLimits kFileLimits{.max_bytes = 64 * 1024, .max_depth = 8};

spdlog::logger& shell_log() { return orvenko::log::target(orvenko::log::kCoreTarget); }

// A number that no int holds is as good as absent: narrowed, it would be another number.
std::optional<int> read_int(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    // Floats and other types count as absent, so "width": 800.5 is dropped.
    if (it == object.end() || !it->is_number_integer()) return std::nullopt;
    // The parser stores non-negative integers as unsigned, so for example 3000000000 is caught
    // here as above int's maximum and dropped.
    if (it->is_number_unsigned()) {
        const auto number = it->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
        return static_cast<int>(number);
    }
    const auto number = it->get<std::int64_t>();
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(number);
}

orvenko::Result<WindowStates> read_window_states(const std::filesystem::path& file, unsigned kinds) {
    auto bytes = orvenko::read_regular_file(file, kFileLimits.max_bytes);
    if (!bytes) return std::unexpected(bytes.error());
    WindowStates states;
    // An empty optional means the file is missing: no saved state and no warning.
    if (!*bytes) return states;
    auto json = orvenko::read_json(**bytes, kFileLimits);
    if (!json) return orvenko::fail("it is not JSON (" + json.error().message + ")");
    if (!json->is_object()) return orvenko::fail("it is not a JSON object");
    for (auto& [label, value] : json->items()) {
        // Values that are not objects are skipped. An object with none of the keys still gets an
        // entry with nothing set.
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

}  // namespace

WindowStates load_window_states(const std::filesystem::path& file, unsigned kinds) {
    auto states = read_window_states(file, kinds);
    if (states) return std::move(*states);
    shell_log().warn("window state {} ignored: {}; the windows open at their configured sizes", file.string(),
                     states.error().message);
    return {};
}

void save_window_states(const std::filesystem::path& file, const WindowStates& states, unsigned kinds) {
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [label, state] : states) {
        auto& entry = json[label] = nlohmann::json::object();
        // A lone width or x is not written, since place_window uses a pair only when both members
        // are set.
        if ((kinds & kWindowSize) && state.width && state.height) {
            entry["width"] = *state.width;
            entry["height"] = *state.height;
        }
        if ((kinds & kWindowPosition) && state.x && state.y) {
            entry["x"] = *state.x;
            entry["y"] = *state.y;
        }
    }
    // The folder is made first. replace_file runs only if that succeeded, and either failure is
    // logged once.
    auto saved = orvenko::make_private_folder(file.parent_path());
    if (saved) saved = orvenko::replace_file(file, json.dump(2));
    if (!saved) shell_log().warn("cannot save the window state to {}: {}", file.string(), saved.error().message);
}

}  // namespace shell
