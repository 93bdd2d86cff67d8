#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include "chat.h"
#include "chat_stream.h"
#include "routes.h"

namespace pavlune::service {

namespace {

constexpr std::array report_reasons = {std::string_view("Offensive"), std::string_view("Inaccurate"),
                                       std::string_view("Unsafe"), std::string_view("Other")};

// Exactly this type: the library would gzip any other text/ type, and a
// compressed event stream cannot be read block by block.
constexpr const char* event_stream_type = "text/event-stream";

void stream_answer(Exchange& ex, const ChatRequest& request) {
    auto plan = std::make_shared<StreamPlan>(plan_chat_stream(split_into_deltas(compose_answer(request)), ex.fault));
    const StopSignal& stop = ex.stop;
    ex.response.status = 200;
    ex.response.set_header("Cache-Control", "no-cache");
    ex.response.set_chunked_content_provider(event_stream_type, [plan, &stop](std::size_t, httplib::DataSink& sink) {
        // Each write leaves as its own chunk, straight to the socket.
        for (const auto& chunk : plan->chunks) {
            if (chunk.pause_before.count() > 0 && !stop.sleep_for(chunk.pause_before)) return false;
            if (!sink.write(chunk.bytes.data(), chunk.bytes.size())) return false;
        }
        // Refusing to finish makes the library drop the connection mid-body.
        if (plan->cut) return false;
        sink.done();
        return true;
    });
}

Result<ChatRequest> chat_request_of(Exchange& ex) {
    auto request = parse_chat_request(ex.request.body);
    if (!request) send_error(ex, 400, request.error().message);
    return request;
}

}  // namespace

void add_assistant_routes(Router& router) {
    router.post("/api/chat", [](Exchange& ex) {
        auto request = chat_request_of(ex);
        if (!request) return;
        if (request->last_question().empty()) {
            send_error(ex, 400, "there is no question to answer");
            return;
        }
        stream_answer(ex, *request);
    });

    router.post("/api/chat-suggest", [](Exchange& ex) {
        if (auto request = chat_request_of(ex)) send_json(ex, 200, chat_suggestions(*request));
    });

    router.post("/api/report", [](Exchange& ex) {
        auto report = nlohmann::json::parse(ex.request.body, nullptr, false);
        if (report.is_discarded() || !report.is_object()) {
            send_error(ex, 400, "the body is not a JSON object");
            return;
        }
        auto reason = report.value("reason", nlohmann::json());
        if (!reason.is_string() ||
            std::ranges::find(report_reasons, reason.get<std::string>()) == report_reasons.end()) {
            send_error(ex, 400, "reason must be one of Offensive, Inaccurate, Unsafe, Other");
            return;
        }
        send_no_content(ex);
    });
}

}  // namespace pavlune::service
