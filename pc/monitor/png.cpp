#include "pc/monitor/png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace pc::render {

namespace {

// The screen has few colours (two in the graphics modes, at most sixteen in text): as indices
// into a palette, packed as tightly as they allow, it is a twelfth of the RGB bytes or less.
constexpr int max_palette = 256;

struct Indexed {
    bool palette = false; // false: more colours than a palette holds, written as RGB
    std::vector<png_color> colours;
    std::vector<std::uint8_t> index; // one per pixel
    int bit_depth = 8;
};

void index_colours(const Image& img, Indexed& out) {
    std::vector<std::uint32_t> colours;
    out.index.resize(img.pixels.size());
    std::uint32_t last = 0;
    std::uint8_t last_index = 0;
    bool have_last = false;
    for (std::size_t i = 0; i < img.pixels.size(); ++i) {
        const std::uint32_t c = img.pixels[i];
        if (!have_last || c != last) {
            std::size_t k = 0;
            while (k < colours.size() && colours[k] != c) ++k;
            if (k == colours.size()) {
                if (k == max_palette) return;
                colours.push_back(c);
            }
            last = c;
            last_index = static_cast<std::uint8_t>(k);
            have_last = true;
        }
        out.index[i] = last_index;
    }
    for (std::uint32_t c : colours)
        out.colours.push_back({static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8),
                               static_cast<png_byte>(c)});
    const std::size_t n = colours.size();
    out.bit_depth = n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
    out.palette = true;
}

} // namespace

bool write_png(const std::string& path, const Image& img, std::string& error) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory";
        return false;
    }
    Indexed indexed;
    index_colours(img, indexed);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(img.width) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "libpng failed";
        return false;
    }
    png_init_io(png, f.get());
    // A screen is written at every key wait of a journal: the fastest compression, rows left
    // unfiltered, costs a few milliseconds where the default took some twenty, and the files
    // of such flat pictures stay small.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(img.width),
                 static_cast<png_uint_32>(img.height), indexed.palette ? indexed.bit_depth : 8,
                 indexed.palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (indexed.palette)
        png_set_PLTE(png, info, indexed.colours.data(), static_cast<int>(indexed.colours.size()));
    png_write_info(png, info);
    if (indexed.palette) png_set_packing(png); // one index a byte in, packed to the bit depth
    for (int y = 0; y < img.height; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * img.width;
        if (indexed.palette) {
            png_write_row(png, &indexed.index[at]);
            continue;
        }
        const std::uint32_t* in = &img.pixels[at];
        for (int x = 0; x < img.width; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(in[x] >> 16);
            row[3 * x + 1] = static_cast<std::uint8_t>(in[x] >> 8);
            row[3 * x + 2] = static_cast<std::uint8_t>(in[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(f.get()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace pc::render
