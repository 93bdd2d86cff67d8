#pragma once

#include <string>

#include "catalog.h"

namespace pavlune::service {

// A square picture for a recipe: a plate in the category's colour with the
// dish's initial on it. Deterministic, so cached copies stay valid.
std::string recipe_tile_png(const Recipe& recipe, int size);

}  // namespace pavlune::service
