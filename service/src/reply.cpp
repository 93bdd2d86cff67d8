#include "reply.h"

#include <algorithm>
#include <memory>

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

void send_hostile(Exchange& ex) {
    const Fault& f = ex.fault;
    const StopSignal& stop = ex.stop;
    if (f.nest) {
        // Deep but small: a million levels are two megabytes.
        send_body(ex, 200, std::string(*f.nest, '[') + std::string(*f.nest, ']'), json_content_type, true);
        return;
    }
    if (f.huge) {
        // One JSON string of exactly that many bytes, written as it is asked for.
        const std::size_t size = std::max<std::size_t>(*f.huge, 2);
        ex.response.set_content_provider(
            size, std::string(json_content_type),
            [size, &stop](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                if (stop.stopped()) return false;
                std::string piece(std::min<std::size_t>(length, 65536), 'a');
                if (offset == 0) piece.front() = '"';
                if (offset + piece.size() >= size) piece.back() = '"';
                return sink.write(piece.data(), piece.size());
            });
        return;
    }
    // A small answer that inflates to `bomb` bytes: "[", blanks, "]".
    ex.response.set_header("Content-Encoding", "gzip");
    const std::size_t inflated = std::max<std::size_t>(*f.bomb, 2);
    auto gzip = std::make_shared<GzipStream>();
    ex.response.set_chunked_content_provider(std::string(json_content_type), [inflated, gzip, &stop](
                                                                                 std::size_t, httplib::DataSink& sink) {
        const std::string blanks(1 << 20, ' ');
        auto send = [&](const std::string& bytes) { return bytes.empty() || sink.write(bytes.data(), bytes.size()); };
        if (!send(gzip->add("["))) return false;
        for (std::size_t left = inflated - 2; left > 0;) {
            if (stop.stopped()) return false;
            const std::size_t piece = std::min(left, blanks.size());
            if (!send(gzip->add(std::string_view(blanks).substr(0, piece)))) return false;
            left -= piece;
        }
        if (!send(gzip->add("]")) || !send(gzip->finish())) return false;
        sink.done();
        return true;
    });
}

}  // namespace pavlune::service
