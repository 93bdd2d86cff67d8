#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "catalog.h"

namespace pavlune::service {

// The small web pages the program opens in the user's browser, plus the pages
// behind made-up search results. Plain HTML with inline styling.
std::string home_page();
std::string extension_page(std::string_view src);
// "privacy", "terms" or "support"; nullopt for anything else.
std::optional<std::string> info_page(std::string_view name);
std::string link_page(std::string_view src);
std::string link_without_token_page();
std::string recipe_page(const Recipe& recipe, std::string_view origin);
std::string video_page(const Recipe& recipe, std::string_view origin);
std::string article_page(std::string_view kind, std::string_view query);
std::string not_found_page();

}  // namespace pavlune::service
