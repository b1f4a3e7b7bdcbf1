#include "pc/monitor/png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace pc::render {
namespace {

// A picture given row by row, as the file stores it: row y (0 to height - 1) into `out`, as
// palette indices one a byte (libpng packs them to the bit depth), already packed, or as RGB
// bytes.
using StoredRows = std::function<void(int y, png_byte* out)>;

constexpr int max_palette = 256;

// The screen has few colours (two in the graphics modes, at most sixteen in text): as indices
// into a palette, packed as tightly as they allow, it is a twelfth of the RGB bytes or less.
struct Palette {
    bool fits = false; // false: more colours than a palette holds, written as RGB
    std::vector<std::uint32_t> colours;
    std::vector<png_color> entries;
    int bit_depth = 8;
};

// The index of a colour, adding it while there is room; -1 once the palette is full.
int index_of(Palette& p, std::uint32_t c) {
    for (std::size_t k = 0; k < p.colours.size(); ++k)
        if (p.colours[k] == c) return static_cast<int>(k);
    if (p.colours.size() == max_palette) return -1;
    p.colours.push_back(c);
    return static_cast<int>(p.colours.size() - 1);
}

void set_entries(Palette& p) {
    for (std::uint32_t c : p.colours)
        p.entries.push_back({static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8),
                             static_cast<png_byte>(c)});
    const std::size_t n = p.colours.size();
    p.bit_depth = n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
    p.fits = true;
}

void find_palette(const Image& img, Palette& p) {
    std::uint32_t last = 0;
    for (std::size_t i = 0; i < img.pixels.size(); ++i) {
        if (i > 0 && img.pixels[i] == last) continue;
        last = img.pixels[i];
        if (index_of(p, last) < 0) return;
    }
    set_entries(p);
}

// A row of pixels in the form the file stores it.
void encode_row(Palette& p, const std::uint32_t* row, std::size_t width, png_byte* out) {
    if (!p.fits) {
        for (std::size_t x = 0; x < width; ++x) {
            out[3 * x] = static_cast<png_byte>(row[x] >> 16);
            out[3 * x + 1] = static_cast<png_byte>(row[x] >> 8);
            out[3 * x + 2] = static_cast<png_byte>(row[x]);
        }
        return;
    }
    std::uint32_t last = row[0] + 1;
    png_byte index = 0;
    for (std::size_t x = 0; x < width; ++x) {
        if (row[x] != last) {
            last = row[x];
            index = static_cast<png_byte>(index_of(p, last));
        }
        out[x] = index;
    }
}

// `packed`: the rows come as the file stores them, not as one index a pixel.
bool write_rows(const std::string& path, int width, int height, const Palette& table,
                const StoredRows& rows, std::string& error, bool packed = false) {
    if (width <= 0 || height <= 0) {
        error = "empty picture";
        return false;
    }
    std::vector<png_byte> stored(static_cast<std::size_t>(width) * 3);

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
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "libpng failed";
        return false;
    }
    png_init_io(png, f.get());
    // A screen is written at every key wait of a journal: the fastest compression with a small
    // state, rows left unfiltered, costs about a millisecond where the default took some
    // twenty, and the files of such flat pictures stay small. (Run-length matches only, or a
    // smaller window, cost more instructions than the pages they spare.)
    png_set_compression_level(png, 1);
    png_set_compression_mem_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 table.fits ? table.bit_depth : 8,
                 table.fits ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (table.fits)
        png_set_PLTE(png, info, table.entries.data(), static_cast<int>(table.entries.size()));
    png_write_info(png, info);
    if (table.fits && !packed) png_set_packing(png);
    for (int y = 0; y < height; ++y) {
        rows(y, stored.data());
        png_write_row(png, stored.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(f.get()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

bool write_png(const std::string& path, const Image& img, std::string& error) {
    Palette table;
    find_palette(img, table);
    const auto width = static_cast<std::size_t>(img.width);
    return write_rows(
        path, img.width, img.height, table,
        [&](int y, png_byte* out) {
            encode_row(table, &img.pixels[static_cast<std::size_t>(y) * width], width, out);
        },
        error);
}

bool write_screen_png(const std::string& path, const AdapterFile& a, std::string& error) {
    int width = 0, height = 0;
    screen_size(a, width, height);
    // The palette and rows write_png makes of screen(a), so the file is the same byte for byte.
    const ScreenPalette shown = screen_palette(a);
    Palette table;
    table.colours = shown.colours;
    set_entries(table);
    return write_rows(
        path, width, height, table,
        [&](int y, png_byte* out) { screen_palette_row(a, shown, y, out); }, error, true);
}

} // namespace pc::render
