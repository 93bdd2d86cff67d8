#include "app/favorite.h"

#include <fmt/format.h>

#include "app/args.h"

namespace pavlune {

namespace {

using Json = nlohmann::ordered_json;

template <class T>
Json nullable(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

std::expected<std::string, std::string> required_text(const Json& value) {
    if (!value.is_string()) return std::unexpected(args::invalid_type(value, "a string"));
    return value.get<std::string>();
}

std::expected<std::optional<std::string>, std::string> optional_text(const Json* value) {
    if (value == nullptr || value->is_null()) return std::nullopt;
    if (!value->is_string()) return std::unexpected(args::invalid_type(*value, "a string"));
    return value->get<std::string>();
}

std::expected<std::int64_t, std::string> added_at(const Json* value) {
    if (value == nullptr) return 0;
    if (value->is_number_unsigned()) {
        if (value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            return std::unexpected(args::invalid_value(*value, "i64"));
        return static_cast<std::int64_t>(value->get<std::uint64_t>());
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    return std::unexpected(args::invalid_type(*value, "i64"));
}

// The six fields in order; `at(i)` gives the i-th field's value or null when it is absent.
template <class At>
std::expected<Favorite, std::string> read_fields(At at) {
    Favorite favorite;
    auto id = required_text(*at(0));
    if (!id) return std::unexpected(id.error());
    favorite.recipe_id = std::move(*id);
    auto name = required_text(*at(1));
    if (!name) return std::unexpected(name.error());
    favorite.name = std::move(*name);
    for (int i = 2; i <= 4; ++i) {
        auto text = optional_text(at(i));
        if (!text) return std::unexpected(text.error());
        (i == 2 ? favorite.thumb : i == 3 ? favorite.category : favorite.area) = std::move(*text);
    }
    auto added = added_at(at(5));
    if (!added) return std::unexpected(added.error());
    favorite.added_at = *added;
    return favorite;
}

}  // namespace

Json to_json(const Favorite& favorite) {
    return {{"recipeId", favorite.recipe_id},     {"name", favorite.name},
            {"thumb", nullable(favorite.thumb)}, {"category", nullable(favorite.category)},
            {"area", nullable(favorite.area)},   {"addedAt", favorite.added_at}};
}

Json to_json(const ShoppingItem& item) {
    return {{"id", item.id},
            {"text", item.text},
            {"checked", item.checked},
            {"recipeId", nullable(item.recipe_id)},
            {"recipeName", nullable(item.recipe_name)},
            {"createdAt", item.created_at}};
}

std::expected<Favorite, std::string> read_favorite(const Json& value) {
    static constexpr const char* kKeys[] = {"recipeId", "name", "thumb", "category", "area", "addedAt"};
    if (value.is_object()) {
        for (int required = 0; required < 2; ++required)
            if (!value.contains(kKeys[required])) return std::unexpected(fmt::format("missing field `{}`", kKeys[required]));
        return read_fields([&](int i) -> const Json* {
            auto it = value.find(kKeys[i]);
            return it == value.end() ? nullptr : &*it;
        });
    }
    if (value.is_array()) {
        if (value.size() < 5)
            return std::unexpected(fmt::format("invalid length {}, expected struct Favorite with 6 elements", value.size()));
        if (value.size() > 6)
            return std::unexpected(fmt::format("invalid length {}, expected fewer elements in array", value.size()));
        return read_fields([&](int i) -> const Json* { return i < static_cast<int>(value.size()) ? &value[i] : nullptr; });
    }
    return std::unexpected(args::invalid_type(value, "struct Favorite"));
}

}  // namespace pavlune
