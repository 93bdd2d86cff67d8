#include "catalog.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "text.h"

namespace pavlune::service {

namespace {

std::optional<std::string> optional_string(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    return it->get<std::string>();
}

Recipe recipe_from(const nlohmann::json& j) {
    Recipe r{
        .id = j.at("id").get<std::string>(),
        .name = j.at("name").get<std::string>(),
        .category = j.at("category").get<std::string>(),
        .area = j.at("area").get<std::string>(),
        .tags = j.at("tags").get<std::vector<std::string>>(),
        .steps = j.at("steps").get<std::vector<std::string>>(),
        .ingredients = {},
        .thumb = j.at("thumb").get<std::string>(),
        .youtube = optional_string(j, "youtube"),
        .source = optional_string(j, "source"),
    };
    for (const auto& ingredient : j.at("ingredients")) {
        r.ingredients.push_back(
            {ingredient.at("name").get<std::string>(), ingredient.at("measure").get<std::string>()});
    }
    return r;
}

bool mentions(const Recipe& r, std::string_view text) {
    using text::contains_ci;
    if (contains_ci(r.name, text) || contains_ci(r.category, text) || contains_ci(r.area, text)) {
        return true;
    }
    return std::ranges::any_of(r.tags, [&](const auto& tag) { return contains_ci(tag, text); }) ||
           std::ranges::any_of(r.ingredients, [&](const auto& i) { return contains_ci(i.name, text); });
}

bool matches(const Recipe& r, const RecipeFilter& f) {
    if (!f.category.empty() && !text::equals_ci(r.category, f.category)) return false;
    if (!f.area.empty() && !text::equals_ci(r.area, f.area)) return false;
    if (!f.ingredient.empty() &&
        std::ranges::none_of(r.ingredients, [&](const auto& i) { return text::contains_ci(i.name, f.ingredient); })) {
        return false;
    }
    return f.text.empty() || mentions(r, f.text);
}

}  // namespace

Result<Catalog> Catalog::load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::unexpected(Error{"cannot read " + file.string()});
    std::ostringstream content;
    content << in.rdbuf();
    auto catalog = parse(content.str());
    if (!catalog) return std::unexpected(Error{file.string() + ": " + catalog.error().message});
    return catalog;
}

Result<Catalog> Catalog::parse(std::string_view json_text) {
    std::vector<Recipe> recipes;
    try {
        auto document = nlohmann::json::parse(json_text);
        for (const auto& entry : document.at("recipes")) recipes.push_back(recipe_from(entry));
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(Error{std::string("bad recipe data: ") + e.what()});
    }
    if (recipes.empty()) return std::unexpected(Error{"no recipes"});
    std::set<std::string> ids;
    for (const auto& r : recipes) {
        if (!ids.insert(r.id).second) return std::unexpected(Error{"duplicate recipe id " + r.id});
    }
    return Catalog(std::move(recipes));
}

const Recipe* Catalog::find(std::string_view id) const {
    auto it = std::ranges::find(m_recipes, id, &Recipe::id);
    return it == m_recipes.end() ? nullptr : &*it;
}

std::vector<const Recipe*> Catalog::search(const RecipeFilter& filter) const {
    std::vector<const Recipe*> found;
    for (const auto& r : m_recipes) {
        if (matches(r, filter)) found.push_back(&r);
    }
    return found;
}

std::vector<const Recipe*> Catalog::similar_to(const Recipe& recipe, std::size_t limit) const {
    auto closeness = [&](const Recipe& other) {
        return int{other.category == recipe.category} + int{other.area == recipe.area};
    };
    std::vector<const Recipe*> others;
    for (const auto& r : m_recipes) {
        if (r.id != recipe.id && closeness(r) > 0) others.push_back(&r);
    }
    std::ranges::stable_sort(others, std::greater{}, [&](const Recipe* r) { return closeness(*r); });
    if (others.size() > limit) others.resize(limit);
    return others;
}

std::vector<std::string> Catalog::categories() const {
    std::vector<std::string> names;
    for (const auto& r : m_recipes) {
        if (std::ranges::find(names, r.category) == names.end()) names.push_back(r.category);
    }
    std::ranges::sort(names);
    return names;
}

const Recipe& Catalog::pick_of_the_day(std::chrono::sys_days day) const {
    auto days = day.time_since_epoch().count();
    auto count = static_cast<long long>(m_recipes.size());
    return m_recipes[static_cast<std::size_t>(((days % count) + count) % count)];
}

}  // namespace pavlune::service
