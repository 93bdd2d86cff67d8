#include "tile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "png.h"

namespace pavlune::service {

namespace {

// 5x7 capitals and digits, one string per glyph, rows top to bottom.
struct Glyph {
    char letter;
    std::string_view rows;  // 7 rows of 5 cells
};

constexpr std::array glyphs{
    Glyph{'A', "01110100011000111111100011000110001"}, Glyph{'B', "11110100011000111110100011000111110"},
    Glyph{'C', "01110100011000010000100001000101110"}, Glyph{'D', "11100100101000110001100011001011100"},
    Glyph{'E', "11111100001000011110100001000011111"}, Glyph{'F', "11111100001000011110100001000010000"},
    Glyph{'G', "01110100011000010111100011000101111"}, Glyph{'H', "10001100011000111111100011000110001"},
    Glyph{'I', "01110001000010000100001000010001110"}, Glyph{'J', "00111000100001000010000101001001100"},
    Glyph{'K', "10001100101010011000101001001010001"}, Glyph{'L', "10000100001000010000100001000011111"},
    Glyph{'M', "10001110111010110101100011000110001"}, Glyph{'N', "10001100011100110101100111000110001"},
    Glyph{'O', "01110100011000110001100011000101110"}, Glyph{'P', "11110100011000111110100001000010000"},
    Glyph{'Q', "01110100011000110001101011001001101"}, Glyph{'R', "11110100011000111110101001001010001"},
    Glyph{'S', "01111100001000001110000010000111110"}, Glyph{'T', "11111001000010000100001000010000100"},
    Glyph{'U', "10001100011000110001100011000101110"}, Glyph{'V', "10001100011000110001100010101000100"},
    Glyph{'W', "10001100011000110101101011010101010"}, Glyph{'X', "10001100010101000100010101000110001"},
    Glyph{'Y', "10001100010101000100001000010000100"}, Glyph{'Z', "11111000010001000100010001000011111"},
    Glyph{'0', "01110100011001110101110011000101110"}, Glyph{'1', "00100011000010000100001000010001110"},
    Glyph{'2', "01110100010000100010001000100011111"}, Glyph{'3', "11111000100010000010000011000101110"},
    Glyph{'4', "00010001100101010010111110001000010"}, Glyph{'5', "11111100001111000001000011000101110"},
    Glyph{'6', "00110010001000011110100011000101110"}, Glyph{'7', "11111000010001000100010000100001000"},
    Glyph{'8', "01110100011000101110100011000101110"}, Glyph{'9', "01110100011000101111000010001001100"},
    Glyph{'?', "01110100010000100010001000000000100"},
};

constexpr int glyph_columns = 5;
constexpr int glyph_rows = 7;
static_assert(std::ranges::all_of(glyphs, [](const Glyph& g) { return g.rows.size() == glyph_columns * glyph_rows; }));

struct Palette {
    std::string_view category;
    Rgb plate;
};

constexpr std::array palettes{
    Palette{"Beef", {164, 52, 44}},     Palette{"Chicken", {222, 148, 46}},        Palette{"Dessert", {205, 92, 140}},
    Palette{"Lamb", {142, 78, 56}},     Palette{"Pasta", {231, 190, 64}},          Palette{"Pork", {214, 112, 100}},
    Palette{"Seafood", {46, 124, 170}}, Palette{"Side", {120, 150, 70}},           Palette{"Starter", {78, 160, 140}},
    Palette{"Vegan", {60, 150, 80}},    Palette{"Vegetarian", {98, 168, 60}},      Palette{"Breakfast", {240, 170, 70}},
    Palette{"Goat", {120, 96, 70}},     Palette{"Miscellaneous", {110, 110, 140}},
};

Rgb plate_colour(std::string_view category) {
    for (const auto& p : palettes) {
        if (p.category == category) return p.plate;
    }
    return {128, 128, 128};
}

Rgb mix(Rgb a, Rgb b, double t) {
    auto blend = [t](std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>(x + (y - x) * t); };
    return {blend(a.r, b.r), blend(a.g, b.g), blend(a.b, b.b)};
}

const Glyph& glyph_for(std::string_view name) {
    char wanted = '?';
    for (char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            break;
        }
    }
    for (const auto& g : glyphs) {
        if (g.letter == wanted) return g;
    }
    return glyphs.back();
}

void draw_disc(Canvas& canvas, double radius, Rgb colour) {
    double centre = canvas.width / 2.0;
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            double dx = x + 0.5 - centre;
            double dy = y + 0.5 - centre;
            if (dx * dx + dy * dy <= radius * radius) canvas.set(x, y, colour);
        }
    }
}

void draw_glyph(Canvas& canvas, const Glyph& glyph, Rgb ink) {
    int cell = canvas.width / 16;
    if (cell < 1) cell = 1;
    int left = (canvas.width - glyph_columns * cell) / 2;
    int top = (canvas.height - glyph_rows * cell) / 2;
    for (int row = 0; row < glyph_rows; ++row) {
        for (int column = 0; column < glyph_columns; ++column) {
            if (glyph.rows[static_cast<std::size_t>(row * glyph_columns + column)] != '1') continue;
            for (int dy = 0; dy < cell; ++dy) {
                for (int dx = 0; dx < cell; ++dx) canvas.set(left + column * cell + dx, top + row * cell + dy, ink);
            }
        }
    }
}

}  // namespace

std::string recipe_tile_png(const Recipe& recipe, int size) {
    constexpr Rgb white{255, 255, 255};
    Rgb plate = plate_colour(recipe.category);
    Canvas canvas(size, size, mix(plate, white, 0.8));
    draw_disc(canvas, size * 0.42, mix(plate, white, 0.25));
    draw_disc(canvas, size * 0.34, plate);
    draw_glyph(canvas, glyph_for(recipe.name), white);
    return encode_png(canvas);
}

}  // namespace pavlune::service
