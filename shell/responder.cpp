#include "shell/shell.h"

namespace shell {

std::string to_json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

Responder::Responder(std::shared_ptr<Sink> sink) : m_sink(std::move(sink)) {}

Responder::~Responder() {
    if (m_sink) reject("command ended without a reply");
}

void Responder::resolve(const Json& value) {
    if (auto sink = std::exchange(m_sink, nullptr)) sink->settle(true, to_json_text(value));
}

void Responder::reject(std::string_view text) {
    if (auto sink = std::exchange(m_sink, nullptr)) sink->settle(false, to_json_text(Json(std::string(text))));
}

}  // namespace shell
