#include "request_log.h"

namespace pavlune::service {

namespace {

Json optional_text(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

}  // namespace

Json to_json(const std::optional<RequestRecord>& record) {
    if (!record) {
        return {{"userAgent", nullptr}, {"acceptEncoding", nullptr}, {"path", nullptr}};
    }
    Json headers = Json::object();
    for (const auto& [name, value] : record->headers) headers[name] = value;
    return {
        {"userAgent", optional_text(record->user_agent)},
        {"acceptEncoding", optional_text(record->accept_encoding)},
        {"path", record->path},
        {"method", record->method},
        {"query", record->query},
        {"headers", std::move(headers)},
        {"body", record->body},
    };
}

void RequestLog::record(RequestRecord request) {
    std::lock_guard lock(m_mutex);
    m_last = std::move(request);
}

std::optional<RequestRecord> RequestLog::last() const {
    std::lock_guard lock(m_mutex);
    return m_last;
}

}  // namespace pavlune::service
