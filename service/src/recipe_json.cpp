#include "recipe_json.h"

namespace pavlune::service {

namespace {

Json optional_link(const std::optional<std::string>& path, std::string_view origin) {
    return path ? Json(absolute(origin, *path)) : Json(nullptr);
}

std::string joined_steps(const Recipe& recipe) {
    std::string instructions;
    for (const auto& step : recipe.steps) {
        if (!instructions.empty()) instructions += "\n";
        instructions += step;
    }
    return instructions;
}

}  // namespace

std::string absolute(std::string_view origin, std::string_view path) {
    if (!path.starts_with('/')) return std::string(path);
    std::string url(origin);
    url += path;
    return url;
}

std::string thumb_url(const Recipe& recipe, std::string_view origin) { return absolute(origin, recipe.thumb); }

std::string preview_url(const Recipe& recipe, std::string_view origin) {
    return thumb_url(recipe, origin) + "/preview";
}

Json recipe_json(const Recipe& recipe, std::string_view origin) {
    Json ingredients = Json::array();
    for (const auto& i : recipe.ingredients) ingredients.push_back({{"name", i.name}, {"measure", i.measure}});
    return {
        {"id", recipe.id},
        {"name", recipe.name},
        {"thumb", thumb_url(recipe, origin)},
        {"category", recipe.category},
        {"area", recipe.area},
        {"instructions", joined_steps(recipe)},
        {"steps", recipe.steps},
        {"ingredients", std::move(ingredients)},
        {"tags", recipe.tags},
        {"youtube", optional_link(recipe.youtube, origin)},
        {"source", optional_link(recipe.source, origin)},
    };
}

Json recipe_summary_json(const Recipe& recipe, std::string_view origin) {
    return {
        {"id", recipe.id},
        {"name", recipe.name},
        {"thumb", thumb_url(recipe, origin)},
        {"category", recipe.category},
        {"area", recipe.area},
    };
}

Json meals_json(std::span<const Recipe* const> recipes, std::string_view origin) {
    Json meals = Json::array();
    for (const Recipe* r : recipes) meals.push_back(recipe_summary_json(*r, origin));
    return {{"meals", std::move(meals)}};
}

}  // namespace pavlune::service
