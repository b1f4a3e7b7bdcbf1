// mkicon: draws the program's icon, a small monitor showing text of the PC's own font, and
// writes it as a PNG of SIZE x SIZE pixels. `mkicon FILE.png SIZE`
#include "pc/hardware/font.h"
#include "pc/monitor/png.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using pc::render::Image;

void fill(Image& img, int x0, int y0, int x1, int y1, std::uint32_t colour) {
    for (int y = std::max(0, y0); y < std::min(img.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(img.width, x1); ++x)
            img.pixels[static_cast<std::size_t>(y * img.width + x)] = colour;
}

// One 8 x 16 glyph at (x, y), each of its pixels a `scale` x `scale` square.
void glyph(Image& img, std::uint8_t ch, int x, int y, int scale, std::uint32_t colour) {
    const std::uint8_t* rows = pc::font::glyph(ch, 16);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 8; ++c)
            if (rows[r] & (0x80 >> c))
                fill(img, x + c * scale, y + r * scale, x + (c + 1) * scale, y + (r + 1) * scale,
                     colour);
}

// Drawn on a grid of 64 units, then scaled: the same picture at every size.
Image draw(int size) {
    Image img;
    img.width = img.height = size;
    img.pixels.assign(static_cast<std::size_t>(size * size), 0xFFFFFF);
    const int u = size / 64 > 0 ? size / 64 : 1;
    const std::uint32_t bezel = 0xB8B8B0, dark = 0x58585A, screen = 0x000000, text = 0xFFFFFF;
    fill(img, 2 * u, 4 * u, 62 * u, 48 * u, dark);
    fill(img, 3 * u, 5 * u, 61 * u, 47 * u, bezel);
    fill(img, 7 * u, 9 * u, 57 * u, 43 * u, screen);
    // The stand.
    fill(img, 26 * u, 48 * u, 38 * u, 54 * u, dark);
    fill(img, 18 * u, 54 * u, 46 * u, 58 * u, dark);
    // "Va" in the PC's font, and the menu's double rule below it.
    glyph(img, 'V', 14 * u, 11 * u, u * 2, text);
    glyph(img, 'a', 32 * u, 11 * u, u * 2, text);
    for (int x = 9; x < 55; x += 8) glyph(img, 0xCD, x * u, 30 * u, u, text);
    return img;
}

} // namespace

int main(int argc, char** argv) {
    int size = argc == 3 ? std::atoi(argv[2]) : 0;
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "usage: mkicon FILE.png SIZE (16 to 1024)\n");
        return 2;
    }
    std::string error;
    if (!pc::render::write_png(argv[1], draw(size), error)) {
        std::fprintf(stderr, "mkicon: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}
