/*
 * Settles a command's reply through its sink at most once: each reply takes the sink out with
 * std::exchange, so later replies do nothing, and one destroyed unanswered rejects.
 */
#include "shell/command.h"

namespace shell {

Responder::Responder(std::shared_ptr<Sink> sink) : m_sink(std::move(sink)) {}

Responder::~Responder() {
    // A moved-from Responder holds no sink, so only the last owner rejects.
    if (m_sink) reject("command ended without a reply");
}

void Responder::resolve(const Json& value) {
    if (auto sink = std::exchange(m_sink, nullptr)) sink->settle(true, orvenko::to_json_text(value));
}

void Responder::resolve_json_text(std::string json) {
    if (auto sink = std::exchange(m_sink, nullptr)) sink->settle(true, std::move(json));
}

void Responder::reject(std::string_view text) {
    if (auto sink = std::exchange(m_sink, nullptr)) sink->settle(false, orvenko::to_json_text(Json(std::string(text))));
}

}  // namespace shell
