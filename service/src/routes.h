#pragma once

#include "catalog.h"
#include "link_registry.h"
#include "request_log.h"
#include "router.h"
#include "run_fault.h"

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
