#pragma once

#include <span>
#include <string>
#include <string_view>

#include "catalog.h"
#include "json.h"

namespace pavlune::service {

// `origin` is "scheme://host:port" as the client reached us.
std::string absolute(std::string_view origin, std::string_view path);
std::string thumb_url(const Recipe& recipe, std::string_view origin);
std::string preview_url(const Recipe& recipe, std::string_view origin);

Json recipe_json(const Recipe& recipe, std::string_view origin);
Json recipe_summary_json(const Recipe& recipe, std::string_view origin);
// {"meals":[summary, ...]}
Json meals_json(std::span<const Recipe* const> recipes, std::string_view origin);

}  // namespace pavlune::service
