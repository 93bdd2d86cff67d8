#pragma once

#include "catalog.hpp"
#include "link_registry.hpp"
#include "request_log.hpp"
#include "router.hpp"
#include "run_fault.hpp"

namespace pavlune::service {

// Each group registers the answers of one area of the web service.
void add_recipe_routes(Router& router, const Catalog& catalog);
void add_search_routes(Router& router, const Catalog& catalog);
void add_assistant_routes(Router& router);
void add_link_routes(Router& router, LinkRegistry& links, const Catalog& catalog);
void add_page_routes(Router& router, const Catalog& catalog);
// /__last and /__fault, for tests.
void add_control_routes(Router& router, const RequestLog& log, RunFault& run_fault);

}  // namespace pavlune::service
