#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pavlune::service {

struct Rgb {
    std::uint8_t r, g, b;
};

// A plain raster, top row first.
struct Canvas {
    int width;
    int height;
    std::vector<Rgb> pixels;

    Canvas(int w, int h, Rgb fill) : width(w), height(h), pixels(static_cast<std::size_t>(w * h), fill) {}
    void set(int x, int y, Rgb colour) {
        if (x >= 0 && y >= 0 && x < width && y < height) pixels[static_cast<std::size_t>(y * width + x)] = colour;
    }
};

// 8-bit RGB PNG, no interlacing, unfiltered rows.
std::string encode_png(const Canvas& canvas);

}  // namespace pavlune::service
