#include "reply.h"

#include "base/utf8.h"
#include "compression.h"
#include "text.h"

namespace pavlune::service {

namespace {

constexpr std::string_view html_content_type = "text/html; charset=utf-8";
constexpr std::string_view text_content_type = "text/plain; charset=utf-8";

// Sends headers and the first half, then holds the rest back. Never
// compressed, so the held-back half is really missing on the wire.
void send_stalled(Exchange& ex, std::string body, std::string_view content_type, milliseconds stall) {
    auto shared = std::make_shared<std::string>(std::move(body));
    const StopSignal& stop = ex.stop;
    ex.response.set_content_provider(shared->size(), std::string(content_type),
                                     [shared, stall, &stop](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         std::size_t half = shared->size() / 2;
                                         if (offset < half) return sink.write(shared->data() + offset, half - offset);
                                         if (offset == half && !stop.sleep_for(stall)) return false;
                                         return sink.write(shared->data() + offset, shared->size() - offset);
                                     });
}

void send_body(Exchange& ex, int status, std::string body, std::string_view content_type, bool compress_here) {
    ex.response.status = status;
    if (ex.fault.stall) {
        send_stalled(ex, std::move(body), content_type, *ex.fault.stall);
        return;
    }
    if (compress_here && accepts_gzip(ex.request.get_header_value("Accept-Encoding"))) {
        body = gzip(body);
        ex.response.set_header("Content-Encoding", "gzip");
        ex.response.set_header("Vary", "Accept-Encoding");
    }
    ex.response.set_content(body, std::string(content_type));
}

std::string text_of_length(std::size_t chars, bool multibyte) {
    std::string_view pattern =
        multibyte ? "Erreur \u2014 d\u00e9j\u00e0 vu, \u00e7a co\u00fbte 5 \u20ac. " : "The kitchen is out of order. ";
    std::string text;
    while (text.size() < chars * 3 + pattern.size()) text += pattern;
    return std::string(orvenko::utf8::first_code_points(text, chars));
}

bool is_json(std::string_view body) { return nlohmann::json::accept(body); }

}  // namespace

void send_json(Exchange& ex, int status, const Json& body) {
    if (ex.fault.not_json) {
        send_body(ex, status, "<!doctype html><title>Oops</title><p>Our kitchen is closed for a moment.</p>",
                  html_content_type, false);
        return;
    }
    send_body(ex, status, body.dump(), json_content_type, true);
}

void send_error(Exchange& ex, int status, std::string_view message) { send_json(ex, status, Json{{"error", message}}); }

void send_html(Exchange& ex, int status, std::string html) {
    send_body(ex, status, std::move(html), html_content_type, false);
}

void send_png(Exchange& ex, std::string png) {
    ex.response.set_header("Cache-Control", "public, max-age=86400");
    send_body(ex, 200, std::move(png), "image/png", false);
}

void send_no_content(Exchange& ex) { ex.response.status = 204; }

void send_fault_error(Exchange& ex) {
    const Fault& f = ex.fault;
    int status = f.error_status();
    if (f.body) {
        bool json = is_json(*f.body);
        send_body(ex, status, *f.body, json ? json_content_type : text_content_type, json);
    } else if (f.body_length) {
        send_body(ex, status, text_of_length(*f.body_length, f.utf8), text_content_type, false);
    } else if (!f.error_json) {
        send_body(ex, status, "Something went wrong (status " + std::to_string(status) + ")", text_content_type, false);
    } else {
        send_body(ex, status, Json{{"error", "fault switch: status " + std::to_string(status)}}.dump(),
                  json_content_type, true);
    }
}

}  // namespace pavlune::service
