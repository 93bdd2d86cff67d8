#include "compression.h"

#include <zlib.h>
#include <charconv>
#include <stdexcept>

#include "text.h"

namespace pavlune::service {

namespace {

constexpr int zlib_window_bits = 15;
constexpr int gzip_window_bits = zlib_window_bits + 16;

bool weight_is_zero(std::string_view parameters) {
    for (auto parameter : text::split(parameters, ';')) {
        parameter = text::trim(parameter);
        if (!text::starts_with_ci(parameter, "q=")) continue;
        auto value = parameter.substr(2);
        double weight = 1.0;
        std::from_chars(value.data(), value.data() + value.size(), weight);
        return weight <= 0.0;
    }
    return false;
}

std::string deflate_with(std::string_view data, int window_bits) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("zlib refused to start");
    }
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("zlib could not finish");
    return out;
}

}  // namespace

bool accepts_gzip(std::string_view accept_encoding) {
    for (auto coding : text::split(accept_encoding, ',')) {
        auto semicolon = coding.find(';');
        auto name = text::trim(coding.substr(0, semicolon));
        bool fits = text::equals_ci(name, "gzip") || text::equals_ci(name, "x-gzip") || name == "*";
        if (fits && !(semicolon != std::string_view::npos && weight_is_zero(coding.substr(semicolon + 1)))) {
            return true;
        }
    }
    return false;
}

struct GzipStream::State {
    z_stream stream{};
};

GzipStream::GzipStream() : m_state(std::make_unique<State>()) {
    if (deflateInit2(&m_state->stream, Z_BEST_SPEED, Z_DEFLATED, gzip_window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib refused to start");
}

GzipStream::~GzipStream() { deflateEnd(&m_state->stream); }

std::string GzipStream::add(std::string_view data) { return run(data, Z_NO_FLUSH); }

std::string GzipStream::finish() { return run({}, Z_FINISH); }

std::string GzipStream::run(std::string_view data, int flush) {
    z_stream& stream = m_state->stream;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char buffer[16384];
    do {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        deflate(&stream, flush);
        out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
    return out;
}

std::string gzip(std::string_view data) { return deflate_with(data, gzip_window_bits); }

std::string zlib_deflate(std::string_view data) { return deflate_with(data, zlib_window_bits); }

}  // namespace pavlune::service
