#include "routes.h"
#include "search.h"

namespace pavlune::service {

void add_search_routes(Router& router, const Catalog& catalog) {
    router.get("/suggest", [&catalog](Exchange& ex) {
        auto format = ex.request.get_param_value("format");
        if (!format.empty() && format != "site") {
            send_error(ex, 400, "unsupported format");
            return;
        }
        send_json(ex, 200, site_suggestions(catalog, ex.request.get_param_value("q"), ex.origin));
    });

    router.get("/api/websearch", [&catalog](Exchange& ex) {
        send_json(ex, 200, web_search(catalog, ex.request.get_param_value("q"), ex.origin));
    });
}

}  // namespace pavlune::service
