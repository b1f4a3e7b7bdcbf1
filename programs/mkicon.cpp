// mkicon: draws the program's icon, a small monitor showing text of the PC's own font, and
// writes it as a PNG of SIZE x SIZE pixels (a multiple of 64) with a transparent background.
// `mkicon FILE.png SIZE`
#include "pc/hardware/font.h"

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t transparent = 0xFF000000;

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels; // 0xRRGGBB, or `transparent`
};

bool write_rgba(const char* path, const Image& img) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info && setjmp(png_jmpbuf(png)) == 0;
    if (ok) {
        png_init_io(png, f);
        png_set_IHDR(png, info, static_cast<png_uint_32>(img.width),
                     static_cast<png_uint_32>(img.height), 8, PNG_COLOR_TYPE_RGBA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<png_byte> row(static_cast<std::size_t>(img.width) * 4);
        for (int y = 0; y < img.height; ++y) {
            for (int x = 0; x < img.width; ++x) {
                std::uint32_t p = img.pixels[static_cast<std::size_t>(y * img.width + x)];
                png_byte* out = &row[static_cast<std::size_t>(x) * 4];
                out[0] = static_cast<png_byte>(p >> 16);
                out[1] = static_cast<png_byte>(p >> 8);
                out[2] = static_cast<png_byte>(p);
                out[3] = p == transparent ? 0 : 255;
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0 && ok;
}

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
    img.pixels.assign(static_cast<std::size_t>(size * size), transparent);
    const int u = size / 64;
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
    if (size < 64 || size > 1024 || size % 64 != 0) {
        std::fprintf(stderr, "usage: mkicon FILE.png SIZE (a multiple of 64, up to 1024)\n");
        return 2;
    }
    if (!write_rgba(argv[1], draw(size))) {
        std::fprintf(stderr, "mkicon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
