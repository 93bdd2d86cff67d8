#include "pages.h"
#include "routes.h"

namespace pavlune::service {

void add_page_routes(Router& router, const Catalog& catalog) {
    router.get("/", [](Exchange& ex) { send_html(ex, 200, home_page()); });
    router.get("/extension/?",
               [](Exchange& ex) { send_html(ex, 200, extension_page(ex.request.get_param_value("src"))); });
    router.get("/(privacy|terms|support)/?",
               [](Exchange& ex) { send_html(ex, 200, *info_page(ex.request.matches[1].str())); });

    auto recipe_page_for = [&catalog](Exchange& ex, const std::string& id, auto render) {
        if (const Recipe* recipe = catalog.find(id))
            send_html(ex, 200, render(*recipe, ex.origin));
        else
            send_html(ex, 404, not_found_page());
    };
    router.get("/recipe",
               [recipe_page_for](Exchange& ex) { recipe_page_for(ex, ex.request.get_param_value("id"), recipe_page); });
    router.get("/pages/recipe/(.+)",
               [recipe_page_for](Exchange& ex) { recipe_page_for(ex, ex.request.matches[1].str(), recipe_page); });
    router.get("/pages/video/(.+)",
               [recipe_page_for](Exchange& ex) { recipe_page_for(ex, ex.request.matches[1].str(), video_page); });
    router.get("/pages/([a-z]+)", [](Exchange& ex) {
        send_html(ex, 200, article_page(ex.request.matches[1].str(), ex.request.get_param_value("q")));
    });
}

}  // namespace pavlune::service
