#include <chrono>

#include "pages.h"
#include "recipe_json.h"
#include "routes.h"

namespace pavlune::service {

namespace {

std::optional<std::string> token_of(const nlohmann::json& body) {
    auto token = body.value("t", nlohmann::json());
    if (!token.is_string() || token.get<std::string>().empty()) return std::nullopt;
    return token.get<std::string>();
}

Result<nlohmann::json> json_object_body(const httplib::Request& request) {
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return std::unexpected(Error{"the body is not a JSON object"});
    return body;
}

// What the browser would have shown lately: a few recipes, minutes apart,
// one without a picture.
Json recent_visits(const Catalog& catalog, std::string_view origin) {
    using namespace std::chrono;
    auto now_ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    Json recent = Json::array();
    const auto& recipes = catalog.recipes();
    for (std::size_t i = 0; i < 3 && i < recipes.size(); ++i) {
        const Recipe& r = recipes[i];
        Json visit{{"path", "/recipe?id=" + r.id}, {"title", r.name}};
        if (i != 2) visit["image"] = thumb_url(r, origin);
        visit["at"] = now_ms - static_cast<long long>(i + 1) * 7 * 60'000;
        recent.push_back(std::move(visit));
    }
    return recent;
}

}  // namespace

void add_link_routes(Router& router, LinkRegistry& links, const Catalog& catalog) {
    router.post("/api/link/sync", [&links, &catalog](Exchange& ex) {
        auto body = json_object_body(ex.request);
        if (!body) return send_error(ex, 400, body.error().message);
        auto token = token_of(*body);
        if (!token) return send_error(ex, 400, "t must be a non-empty token");
        auto items = body->value("items", nlohmann::json::array());
        if (!items.is_array()) return send_error(ex, 400, "items must be an array");

        auto state = links.sync(*token, items.size());
        if (!state || ex.fault.gone) return send_error(ex, 410, "this link is gone");
        send_json(ex, 200,
                  {{"browser", state->browser},
                   {"items", state->items},
                   {"recent", ex.fault.recent ? recent_visits(catalog, ex.origin) : Json::array()}});
    });

    router.get("/api/link/status", [&links](Exchange& ex) {
        send_json(ex, 200, {{"browser", links.browser_connected(ex.request.get_param_value("t"))}});
    });

    router.post("/api/link/unlink", [&links](Exchange& ex) {
        auto body = json_object_body(ex.request);
        if (!body) return send_error(ex, 400, body.error().message);
        if (auto token = token_of(*body)) links.unlink(*token);
        send_json(ex, 200, Json::object());
    });

    // Stands in for the browser extension picking the token up.
    router.get("/link", [&links](Exchange& ex) {
        auto token = ex.request.get_param_value("t");
        if (token.empty()) return send_html(ex, 400, link_without_token_page());
        links.connect_browser(token);
        send_html(ex, 200, link_page(ex.request.get_param_value("src")));
    });
}

}  // namespace pavlune::service
