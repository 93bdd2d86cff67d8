#pragma once

#include <string_view>

#include "catalog.h"
#include "json.h"

namespace pavlune::service {

// The address bar's suggestions:
// {"query","brand":{name,annotation}|null,"site":[...],"web":[...]}
Json site_suggestions(const Catalog& catalog, std::string_view query, std::string_view origin);

// A made-up results page whose links all stay on our origin:
// {"sponsored":[...],"results":[...],"related":[...]}
Json web_search(const Catalog& catalog, std::string_view query, std::string_view origin);

}  // namespace pavlune::service
