#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json.h"

namespace pavlune::service {

// What tests need to see of the request a client sent last: its identity
// headers, every header it sent, and the body.
struct RequestRecord {
    std::string method;
    std::string path;
    std::string query;
    std::optional<std::string> user_agent;
    std::optional<std::string> accept_encoding;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

Json to_json(const std::optional<RequestRecord>& record);

class RequestLog {
public:
    void record(RequestRecord request);
    std::optional<RequestRecord> last() const;

private:
    mutable std::mutex m_mutex;
    std::optional<RequestRecord> m_last;
};

}  // namespace pavlune::service
