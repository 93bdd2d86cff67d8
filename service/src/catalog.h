#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pavlune/service/error.h"

namespace pavlune::service {

struct Ingredient {
    std::string name;
    std::string measure;
};

// Links in a recipe (thumb, youtube, source) are paths on the stand-in's own
// origin; the origin is only known per request, from its Host header.
struct Recipe {
    std::string id;
    std::string name;
    std::string category;
    std::string area;
    std::vector<std::string> tags;
    std::vector<std::string> steps;
    std::vector<Ingredient> ingredients;
    std::string thumb;
    std::optional<std::string> youtube;
    std::optional<std::string> source;
};

// Empty fields do not filter; the given ones must all match.
struct RecipeFilter {
    std::string ingredient;  // part of an ingredient's name
    std::string category;    // whole category name
    std::string area;        // whole area name
    std::string text;        // part of name, category, area, a tag or an ingredient
};

class Catalog {
public:
    static Result<Catalog> load(const std::filesystem::path& file);
    static Result<Catalog> parse(std::string_view json_text);

    const std::vector<Recipe>& recipes() const noexcept { return m_recipes; }
    const Recipe* find(std::string_view id) const;
    std::vector<const Recipe*> search(const RecipeFilter& filter) const;
    // Others sharing both category and area come first, then either one.
    std::vector<const Recipe*> similar_to(const Recipe& recipe, std::size_t limit) const;
    // Alphabetical.
    std::vector<std::string> categories() const;
    // The same pick all day long (UTC), a different one the next day.
    const Recipe& pick_of_the_day(std::chrono::sys_days day) const;

private:
    explicit Catalog(std::vector<Recipe> recipes) : m_recipes(std::move(recipes)) {}
    std::vector<Recipe> m_recipes;
};

}  // namespace pavlune::service
