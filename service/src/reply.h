#pragma once

#include <httplib.h>

#include <string>
#include <string_view>

#include "fault.h"
#include "json.h"
#include "stop_signal.h"

namespace pavlune::service {

// One request being answered, with the faults that apply to it.
struct Exchange {
    const httplib::Request& request;
    httplib::Response& response;
    Fault fault;
    std::string origin;  // "scheme://host:port" as the client addressed us
    const StopSignal& stop;
};

// JSON is compressed here rather than by the HTTP library, which would prefer
// brotli whenever a client also offers it; clients rely on gzip.
void send_json(Exchange& ex, int status, const Json& body);
void send_error(Exchange& ex, int status, std::string_view message);
void send_html(Exchange& ex, int status, std::string html);
void send_png(Exchange& ex, std::string png);
void send_no_content(Exchange& ex);
// The error answer the fault switches ask for (status, body, bodylen, errorjson).
void send_fault_error(Exchange& ex);

// The hostile 200 answer the fault switches ask for (nest, huge, bomb), generated as it is sent so
// that the stand-in's own memory stays small.
void send_hostile(Exchange& ex);

// JSON content type as we send it; the library leaves this one uncompressed.
inline constexpr std::string_view json_content_type = "application/json; charset=utf-8";

}  // namespace pavlune::service
