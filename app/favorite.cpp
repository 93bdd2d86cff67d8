/*
 * Turns favourites and shopping items into JSON text, and reads a favourite argument that may
 * arrive as a JSON object or as an array. read_favorite first checks the shape and its required
 * keys or its length. It then hands read_fields an accessor that returns the i-th field, so both
 * shapes share one field reader. The argument reader adds the case where the key is absent.
 */
#include "app/favorite.h"

#include <fmt/format.h>

#include "app/args.h"
#include "shell/shell.h"

namespace pavlune {

namespace {

using Json = nlohmann::ordered_json;

// Writes a JSON string, or the literal null for an absent value, so optional fields keep their key
// instead of being left out.
void append_nullable(std::string& out, const std::optional<std::string>& text) {
    if (text)
        orvenko::append_json_string(out, *text);
    else
        out += "null";
}

orvenko::Result<std::string> required_text(const Json& value) {
    if (!value.is_string()) return orvenko::fail(args::invalid_type(value, "a string"));
    return value.get<std::string>();
}

// A missing key and an explicit JSON null both give no value; any other non-string is an error.
orvenko::Result<std::optional<std::string>> optional_text(const Json* value) {
    if (value == nullptr || value->is_null()) return std::nullopt;
    if (!value->is_string()) return orvenko::fail(args::invalid_type(*value, "a string"));
    return value->get<std::string>();
}

// A missing field counts as 0. A present value goes to the generic integer reader with empty
// command and key names, and the pointer is never null there.
orvenko::Result<std::int64_t> added_at(const Json* value) {
    if (value == nullptr) return 0;
    return args::ArgType<std::int64_t>::read(value, {}, {});
}

// The six fields in order; `at(i)` gives the i-th field's value or null when it is absent.
template <class At>
orvenko::Result<Favorite> read_fields(At at) {
    Favorite favorite;
    // at(0) and at(1) are dereferenced unchecked because both callers guarantee them: the object
    // branch requires the first two keys, and the array branch requires at least five elements.
    auto id = required_text(*at(0));
    if (!id) return orvenko::fail(id.error());
    favorite.recipe_id = std::move(*id);
    auto name = required_text(*at(1));
    if (!name) return orvenko::fail(name.error());
    favorite.name = std::move(*name);
    // Indices 2, 3 and 4 map to thumb, category and area, and the read stops at the first invalid
    // one.
    for (int i = 2; i <= 4; ++i) {
        auto text = optional_text(at(i));
        if (!text) return orvenko::fail(text.error());
        (i == 2 ? favorite.thumb : i == 3 ? favorite.category : favorite.area) = std::move(*text);
    }
    // Field 5 may be absent, in a five-element array or an object without addedAt, and then reads
    // as 0.
    auto added = added_at(at(5));
    if (!added) return orvenko::fail(added.error());
    favorite.added_at = *added;
    return favorite;
}

}  // namespace

// Builds the text by hand in a fixed key order, for example
// {"recipeId":"52772","name":"Teriyaki","thumb":null,"category":null,"area":null,"addedAt":0}.
void append_json(std::string& out, const Favorite& favorite) {
    out += "{\"recipeId\":";
    orvenko::append_json_string(out, favorite.recipe_id);
    out += ",\"name\":";
    orvenko::append_json_string(out, favorite.name);
    out += ",\"thumb\":";
    append_nullable(out, favorite.thumb);
    out += ",\"category\":";
    append_nullable(out, favorite.category);
    out += ",\"area\":";
    append_nullable(out, favorite.area);
    out += ",\"addedAt\":";
    out += std::to_string(favorite.added_at);
    out += '}';
}

void append_json(std::string& out, const ShoppingItem& item) {
    out += "{\"id\":";
    out += std::to_string(item.id);
    out += ",\"text\":";
    orvenko::append_json_string(out, item.text);
    out += item.checked ? ",\"checked\":true" : ",\"checked\":false";
    out += ",\"recipeId\":";
    append_nullable(out, item.recipe_id);
    out += ",\"recipeName\":";
    append_nullable(out, item.recipe_name);
    out += ",\"createdAt\":";
    out += std::to_string(item.created_at);
    out += '}';
}

orvenko::Result<Favorite> read_favorite(const Json& value) {
    static constexpr const char* kKeys[] = {"recipeId", "name", "thumb", "category", "area", "addedAt"};
    if (value.is_object()) {
        // Only recipeId and name are required; the other four keys may be missing.
        for (int required = 0; required < 2; ++required)
            if (!value.contains(kKeys[required]))
                return orvenko::fail(fmt::format("missing field `{}`", kKeys[required]));
        // The accessor returns a pointer into value, which outlives the call, or null for a
        // missing key.
        return read_fields([&](int i) -> const Json* {
            auto it = value.find(kKeys[i]);
            return it == value.end() ? nullptr : &*it;
        });
    }
    if (value.is_array()) {
        // Arrays of five or six elements are accepted; 4 elements give "invalid length 4, expected
        // struct Favorite with 6 elements" and 7 give "invalid length 7, expected fewer elements
        // in array".
        if (value.size() < 5)
            return orvenko::fail(
                fmt::format("invalid length {}, expected struct Favorite with 6 elements", value.size()));
        if (value.size() > 6)
            return orvenko::fail(fmt::format("invalid length {}, expected fewer elements in array", value.size()));
        return read_fields(
            [&](int i) -> const Json* { return i < static_cast<int>(value.size()) ? &value[i] : nullptr; });
    }
    // Strings, numbers, booleans and null are rejected with the invalid-type text.
    return orvenko::fail(args::invalid_type(value, "struct Favorite"));
}

namespace args {

orvenko::Result<Favorite> ArgType<Favorite>::read(const Json* value, std::string_view command, std::string_view key) {
    // A null pointer means the key is absent from the arguments; a key present with JSON null
    // reaches read_favorite and fails as the wrong type.
    if (value == nullptr) return orvenko::fail(missing_key(command, key));
    return read_favorite(*value);
}

}  // namespace args

}  // namespace pavlune
