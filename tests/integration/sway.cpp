/*
 * Lets tests read and drive a sway session by running swaymsg and wtype through shell_output.
 * sway_windows parses the get_tree JSON, and collect walks it recursively, turning each node that
 * has a pid and a string name into a SwayWindow. sway_window, shown, shown_and_focused and hidden
 * query that list afresh on each call; the last three poll it with eventually. sway_command sends
 * one command and checks its replies, and windows_shown formats the list for failure messages.
 */
#include "sway.h"

#include <nlohmann/json.hpp>

#include "app_process.h"

namespace test_support {

namespace {

using nlohmann::json;

// Wraps text in single quotes for the shell, turning each ' into '\'' so that, for example, it's
// becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Once a node is reached through floating_nodes, floating stays true for its whole subtree.
void collect(const json& node, bool floating, std::vector<SwayWindow>& found) {
    if (node.contains("pid") && node.value("name", json()).is_string()) {
        const auto& content = node.at("window_rect");
        const auto& app_id = node.value("app_id", json());
        found.push_back({node.at("name").get<std::string>(), node.value("focused", false), floating,
                         content.at("width").get<int>(), content.at("height").get<int>(),
                         app_id.is_string() ? app_id.get<std::string>() : std::string()});
    }
    for (const auto& child : node.value("nodes", json::array())) collect(child, floating, found);
    for (const auto& child : node.value("floating_nodes", json::array())) collect(child, true, found);
}

}  // namespace

std::vector<SwayWindow> sway_windows() {
    std::vector<SwayWindow> found;
    // Parsing without exceptions gives a discarded value on empty or bad output, so a missing sway
    // yields an empty list.
    auto tree = json::parse(shell_output("swaymsg -t get_tree 2>/dev/null"), nullptr, false);
    if (!tree.is_discarded()) collect(tree, false, found);
    return found;
}

std::optional<SwayWindow> sway_window(const std::string& title) {
    for (auto& window : sway_windows())
        if (window.title == title) return window;
    return std::nullopt;
}

bool sway_command(const std::string& command) {
    auto replies = json::parse(shell_output("swaymsg -r " + quoted(command) + " 2>/dev/null"), nullptr, false);
    // Unparsable or empty output counts as failure, as does any single reply without success true.
    if (!replies.is_array() || replies.empty()) return false;
    for (const auto& reply : replies)
        if (!reply.value("success", false)) return false;
    return true;
}

void wtype(const std::string& text, const std::vector<std::string>& keys) {
    std::string command = "wtype";
    if (!text.empty()) command += " -d 40 " + quoted(text);
    for (const auto& key : keys) command += " -k " + quoted(key);
    shell_output(command);
}

bool shown(const char* title) {
    return eventually([&] { return sway_window(title).has_value(); });
}

bool shown_and_focused(const char* title) {
    return eventually([&] {
        auto window = sway_window(title);
        return window && window->focused;
    });
}

bool hidden(const char* title) {
    return eventually([&] { return !sway_window(title).has_value(); });
}

std::string windows_shown() {
    std::string text;
    for (const auto& window : sway_windows())
        text +=
            "\n  \"" + window.title + "\"" + (window.focused ? " focused" : "") + (window.floating ? " floating" : "");
    return text.empty() ? "no window shown" : "shown:" + text;
}

}  // namespace test_support
