#pragma once
// A favourite recipe and a shopping-list item as the pages see them, and the reader of a favourite
// as a command's argument.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/args.h"
#include "base/error.h"

namespace pavlune {

struct Favorite {
    std::string recipe_id;
    std::string name;
    std::optional<std::string> thumb;
    std::optional<std::string> category;
    std::optional<std::string> area;
    std::int64_t added_at = 0;
};

struct ShoppingItem {
    std::int64_t id = 0;
    std::string text;
    bool checked = false;
    std::optional<std::string> recipe_id;
    std::optional<std::string> recipe_name;
    std::int64_t created_at = 0;
};

// The JSON objects with their keys in a fixed order, written straight as text: the lists are the
// largest replies the pages get, and building them as JSON trees first cost most of their time.
void append_json(std::string& out, const Favorite& favorite);
void append_json(std::string& out, const ShoppingItem& item);

// Reads the `fav` argument: an object with keys, or an array in key order. The error is the detail
// of the dispatcher's bad-argument text.
orvenko::Result<Favorite> read_favorite(const nlohmann::ordered_json& value);

namespace args {

// The `fav` argument of a command: read_favorite, after the dispatcher's text for a missing key.
template <>
struct ArgType<Favorite> {
    static orvenko::Result<Favorite> read(const Json* value, std::string_view command, std::string_view key);
};

}  // namespace args

}  // namespace pavlune
