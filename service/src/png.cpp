#include "png.h"

#include <zlib.h>
#include <array>
#include <string_view>

#include "compression.h"

namespace pavlune::service {

namespace {

void put_u32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void put_chunk(std::string& out, std::string_view type, std::string_view data) {
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    std::string typed(type);
    typed += data;
    out += typed;
    auto crc = crc32(0L, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
    put_u32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::string encode_png(const Canvas& canvas) {
    std::string header;
    put_u32(header, static_cast<std::uint32_t>(canvas.width));
    put_u32(header, static_cast<std::uint32_t>(canvas.height));
    header += std::string{'\x08', '\x02', '\x00', '\x00', '\x00'};  // depth 8, RGB

    std::string rows;
    rows.reserve(static_cast<std::size_t>(canvas.height) * (1 + 3 * static_cast<std::size_t>(canvas.width)));
    for (int y = 0; y < canvas.height; ++y) {
        rows += '\0';  // filter: none
        for (int x = 0; x < canvas.width; ++x) {
            const auto& p = canvas.pixels[static_cast<std::size_t>(y * canvas.width + x)];
            rows += static_cast<char>(p.r);
            rows += static_cast<char>(p.g);
            rows += static_cast<char>(p.b);
        }
    }

    std::string png = "\x89PNG\r\n\x1a\n";
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", zlib_deflate(rows));
    put_chunk(png, "IEND", {});
    return png;
}

}  // namespace pavlune::service
