#include <chrono>

#include "recipe_json.h"
#include "routes.h"
#include "tile.h"

namespace pavlune::service {

namespace {

constexpr std::size_t similar_limit = 8;
constexpr int thumb_size = 360;
constexpr int preview_size = 120;

const Recipe* recipe_or_404(Exchange& ex, const Catalog& catalog) {
    const Recipe* recipe = catalog.find(ex.request.matches[1].str());
    if (!recipe) send_error(ex, 404, "recipe not found");
    return recipe;
}

void send_tile(Exchange& ex, const Catalog& catalog, int size) {
    if (const Recipe* recipe = catalog.find(ex.request.matches[1].str())) {
        send_png(ex, recipe_tile_png(*recipe, size));
    } else {
        send_error(ex, 404, "image not found");
    }
}

}  // namespace

void add_recipe_routes(Router& router, const Catalog& catalog) {
    router.get("/api/daily", [&catalog](Exchange& ex) {
        auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
        send_json(ex, 200, recipe_json(catalog.pick_of_the_day(today), ex.origin));
    });

    // The id is one path segment; the library has already decoded it.
    router.get("/api/recipe/(.+)", [&catalog](Exchange& ex) {
        if (const Recipe* recipe = recipe_or_404(ex, catalog)) send_json(ex, 200, recipe_json(*recipe, ex.origin));
    });

    router.get("/api/recipes", [&catalog](Exchange& ex) {
        const auto& req = ex.request;
        auto found = catalog.search({.ingredient = req.get_param_value("ingredient"),
                                     .category = req.get_param_value("category"),
                                     .area = req.get_param_value("area"),
                                     .text = req.get_param_value("q")});
        send_json(ex, 200, meals_json(found, ex.origin));
    });

    router.get("/api/similar/(.+)", [&catalog](Exchange& ex) {
        if (const Recipe* recipe = recipe_or_404(ex, catalog)) {
            send_json(ex, 200, meals_json(catalog.similar_to(*recipe, similar_limit), ex.origin));
        }
    });

    router.get("/api/categories", [&catalog](Exchange& ex) {
        Json categories = Json::array();
        for (const auto& name : catalog.categories()) categories.push_back({{"name", name}});
        send_json(ex, 200, {{"categories", std::move(categories)}});
    });

    router.get("/images/([^/]+)\\.png", [&catalog](Exchange& ex) { send_tile(ex, catalog, thumb_size); });
    router.get("/images/([^/]+)\\.png/preview", [&catalog](Exchange& ex) { send_tile(ex, catalog, preview_size); });
}

}  // namespace pavlune::service
