#pragma once
// JSON as text for the pages and the database. Any thread.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvenko {

using Json = nlohmann::ordered_json;

// The value as compact JSON text; invalid UTF-8 in a string is replaced rather than thrown on.
std::string to_json_text(const Json& value);

// Appends `text` as a JSON string literal; invalid UTF-8 is replaced by U+FFFD, so the output is
// always valid JSON text.
void append_json_string(std::string& out, std::string_view text);

}  // namespace orvenko
