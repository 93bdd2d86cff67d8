#pragma once

#include <httplib.h>

#include <functional>
#include <string>

#include "reply.hpp"
#include "run_fault.hpp"
#include "stop_signal.hpp"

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
      : server_(server),
        run_fault_(run_fault),
        stop_(stop),
        scheme_(std::move(scheme)),
        fallback_authority_(std::move(fallback_authority)) {}

  void get(const std::string& pattern, RouteHandler handler);
  void post(const std::string& pattern, RouteHandler handler);
  void control_get(const std::string& pattern, RouteHandler handler);
  void control_post(const std::string& pattern, RouteHandler handler);

 private:
  httplib::Server::Handler with_faults(RouteHandler handler) const;
  httplib::Server::Handler without_faults(RouteHandler handler) const;

  httplib::Server& server_;
  const RunFault& run_fault_;
  const StopSignal& stop_;
  std::string scheme_;
  std::string fallback_authority_;
};

}  // namespace pavlune::service
