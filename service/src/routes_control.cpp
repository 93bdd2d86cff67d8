#include "routes.h"

namespace pavlune::service {

void add_control_routes(Router& router, const RequestLog& log, RunFault& run_fault) {
    router.control_get("/__last", [&log](Exchange& ex) { send_json(ex, 200, to_json(log.last())); });

    router.control_get("/__fault", [&run_fault](Exchange& ex) {
        send_json(ex, 200, {{"fault", run_fault.get().text()}});
    });

    // The body is the SPEC; an empty body clears it.
    router.control_post("/__fault", [&run_fault](Exchange& ex) {
        auto spec = FaultSpec::parse(ex.request.body);
        if (!spec) return send_error(ex, 400, spec.error().message);
        run_fault.set(*spec);
        send_json(ex, 200, {{"fault", spec->text()}});
    });
}

}  // namespace pavlune::service
