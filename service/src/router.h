#pragma once

#include <httplib.h>

#include <functional>
#include <string>

#include "reply.h"
#include "run_fault.h"
#include "stop_signal.h"

namespace pavlune::service {

using RouteHandler = std::function<void(Exchange&)>;

// Registers routes on the HTTP server. Ordinary routes first take the faults
// that apply (run, then X-Fault header, then __fault query) and answer with the
// delay or error they ask for; control routes for tests never do. The
// handlers it installs do not refer back to it, so it may be a temporary.
class Router {
public:
    Router(httplib::Server& server, const RunFault& run_fault, const StopSignal& stop, std::string scheme,
           std::string fallback_authority)
        : m_server(server),
          m_run_fault(run_fault),
          m_stop(stop),
          m_scheme(std::move(scheme)),
          m_fallback_authority(std::move(fallback_authority)) {}

    void get(const std::string& pattern, RouteHandler handler);
    void post(const std::string& pattern, RouteHandler handler);
    void control_get(const std::string& pattern, RouteHandler handler);
    void control_post(const std::string& pattern, RouteHandler handler);

private:
    httplib::Server::Handler with_faults(RouteHandler handler) const;
    httplib::Server::Handler without_faults(RouteHandler handler) const;

    httplib::Server& m_server;
    const RunFault& m_run_fault;
    const StopSignal& m_stop;
    std::string m_scheme;
    std::string m_fallback_authority;
};

}  // namespace pavlune::service
