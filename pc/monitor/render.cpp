#include "pc/monitor/render.h"

#include "pc/hardware/cp437.h"
#include "pc/hardware/font.h"
#include "pc/hardware/modes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>

namespace pc::render {
namespace {

const std::uint8_t* segment_base(const AdapterFile& a, std::uint16_t segment) {
    return a.memory + (segment * 16u - video_memory_base);
}

// Row y as indices into the colours the mode shows: 0 black and 1 white in the graphics
// modes; in text the attribute's foreground and background colours.
void graphics_row(const AdapterFile& a, const ModeGeometry& g, int y, std::uint8_t* out) {
    const std::uint8_t* line = segment_base(a, g.segment) + line_offset(g, y);
    for (int x = 0; x < g.width; ++x) out[x] = line[x >> 3] >> (7 - (x & 7)) & 1;
}

void text_row(const AdapterFile& a, const ModeGeometry& g, int y, std::uint8_t* out) {
    const std::uint8_t* base = segment_base(a, g.segment);
    const int row = y / g.cell_h, r = y % g.cell_h;
    for (int col = 0; col < g.cols; ++col) {
        const std::uint8_t* cell = base + 2 * (row * g.cols + col);
        const std::uint8_t attr = cell[1];
        const std::uint8_t fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
        const std::uint8_t glyph_row = font::glyph(cell[0], g.cell_h)[r];
        for (int x = 0; x < 8; ++x) out[col * g.cell_w + x] = (glyph_row >> (7 - x) & 1) ? fg : bg;
    }
}

constexpr std::uint32_t two_colours[2] = {0x000000, 0xFFFFFF};

// For each glyph row, the four bytes of a packed 4-bit row with a nibble of ones per set pixel
// (the leftmost pixel is the top nibble of the first byte), held as one word.
constexpr auto nibble_masks = [] {
    std::array<std::uint32_t, 256> masks{};
    for (unsigned bits = 0; bits < 256; ++bits) {
        std::array<std::uint8_t, 4> bytes{};
        for (unsigned x = 0; x < 8; ++x)
            if (bits >> (7 - x) & 1) bytes[x / 2] |= x % 2 ? 0x0F : 0xF0;
        masks[bits] = __builtin_bit_cast(std::uint32_t,
                                         bytes); // std::bit_cast, which not every library has yet
    }
    return masks;
}();

// For each byte of a graphics line, its eight pixels in the two colours, leftmost first.
constexpr auto byte_pixels = [] {
    std::array<std::array<std::uint32_t, 8>, 256> pixels{};
    for (unsigned bits = 0; bits < 256; ++bits)
        for (unsigned x = 0; x < 8; ++x) pixels[bits][x] = two_colours[bits >> (7 - x) & 1];
    return pixels;
}();

} // namespace

void screen_size(const AdapterFile& a, int& width, int& height) {
    const ModeGeometry& g = shown_geometry(a);
    width = g.width;
    height = g.height;
}

void screen_index_row(const AdapterFile& a, int y, std::uint8_t* out) {
    const ModeGeometry& g = shown_geometry(a);
    if (g.graphics)
        graphics_row(a, g, y, out);
    else
        text_row(a, g, y, out);
}

int screen_index_bits(const AdapterFile& a) {
    return shown_geometry(a).graphics ? 1 : 4;
}

void screen_packed_row(const AdapterFile& a, int y, std::uint8_t* out) {
    const ModeGeometry& g = shown_geometry(a);
    if (g.graphics) {
        std::memcpy(out, segment_base(a, g.segment) + line_offset(g, y), (g.width + 7) / 8);
        return;
    }
    // A cell's glyph row is eight pixels, four bytes of two: the foreground where the glyph's
    // bits are set, the background elsewhere, mixed through a mask of whole nibbles.
    const std::uint8_t* base = segment_base(a, g.segment);
    const int row = y / g.cell_h, r = y % g.cell_h;
    for (int col = 0; col < g.cols; ++col) {
        const std::uint8_t* cell = base + 2 * (row * g.cols + col);
        const std::uint32_t fg = (cell[1] & 0x0Fu) * 0x11111111u;
        const std::uint32_t bg = ((cell[1] >> 4) & 0x07u) * 0x11111111u;
        const std::uint32_t mask = nibble_masks[font::glyph(cell[0], g.cell_h)[r]];
        const std::uint32_t pixels = (fg & mask) | (bg & ~mask);
        std::memcpy(out + 4 * col, &pixels, 4);
    }
}

namespace {

// Adds the mode's colour `index` to the palette the first time a scan meets its colour.
void meet(ScreenPalette& p, const std::uint32_t* colours, std::uint8_t index) {
    for (std::size_t k = 0; k < p.colours.size(); ++k)
        if (p.colours[k] == colours[index]) {
            p.index[index] = static_cast<std::uint8_t>(k);
            return;
        }
    p.index[index] = static_cast<std::uint8_t>(p.colours.size());
    p.colours.push_back(colours[index]);
}

void meet_graphics(ScreenPalette& p, const AdapterFile& a, const ModeGeometry& g) {
    const std::uint8_t first = segment_base(a, g.segment)[line_offset(g, 0)] >> 7;
    meet(p, two_colours, first);
    const std::uint8_t all_first = first ? 0xFF : 0x00;
    for (int y = 0; y < g.height; ++y) {
        const std::uint8_t* line = segment_base(a, g.segment) + line_offset(g, y);
        for (int i = 0; i < g.bytes_per_line && i < (g.width + 7) / 8; ++i)
            if (line[i] != all_first) {
                meet(p, two_colours, first ^ 1);
                return;
            }
    }
}

// A glyph row of a cell shows its background where the bits are clear and its foreground where
// they are set, so a scan meets the colour of the leftmost pixel first and then the other. The
// scan ends once it has met every colour some cell shows: on most screens within a few rows.
void meet_text(ScreenPalette& p, const AdapterFile& a, const ModeGeometry& g) {
    const std::uint8_t* base = segment_base(a, g.segment);
    bool shown[16] = {};
    for (int i = 0; i < g.rows * g.cols; ++i) {
        const std::uint8_t* glyph = font::glyph(base[2 * i], g.cell_h);
        bool set = false, clear = false;
        for (int r = 0; r < g.cell_h; ++r) {
            set = set || glyph[r] != 0;
            clear = clear || glyph[r] != 0xFF;
        }
        shown[base[2 * i + 1] & 0x0F] |= set;
        shown[(base[2 * i + 1] >> 4) & 0x07] |= clear;
    }
    std::vector<std::uint32_t> distinct;
    for (int i = 0; i < 16; ++i)
        if (shown[i] && std::find(distinct.begin(), distinct.end(), palette[i]) == distinct.end())
            distinct.push_back(palette[i]);
    bool met[16] = {};
    auto meet_once = [&](std::uint8_t index) {
        if (met[index]) return;
        met[index] = true;
        meet(p, palette, index);
    };
    for (int y = 0; y < g.height && p.colours.size() < distinct.size(); ++y) {
        const int row = y / g.cell_h, r = y % g.cell_h;
        for (int col = 0; col < g.cols; ++col) {
            const std::uint8_t* cell = base + 2 * (row * g.cols + col);
            const std::uint8_t fg = cell[1] & 0x0F, bg = (cell[1] >> 4) & 0x07;
            const std::uint8_t bits = font::glyph(cell[0], g.cell_h)[r];
            if (bits != 0 && bits != 0xFF) {
                meet_once(bits & 0x80 ? fg : bg);
                meet_once(bits & 0x80 ? bg : fg);
            } else {
                meet_once(bits ? fg : bg);
            }
        }
    }
    // An index of a colour met under another index (none in this palette) gets its entry.
    for (std::uint8_t i = 0; i < 16; ++i)
        if (shown[i] && !met[i]) meet(p, palette, i);
}

// For each glyph row and depth (1, 2 or 4 bits a pixel), the bytes of eight packed pixels with
// every bit of a set pixel's field set (the leftmost pixel in the top bits of the first byte),
// held as one word: a cell row is the foreground under the mask and the background elsewhere.
template <int depth> constexpr std::array<std::uint64_t, 256> cell_masks() {
    std::array<std::uint64_t, 256> masks{};
    for (unsigned bits = 0; bits < 256; ++bits) {
        std::array<std::uint8_t, 8> bytes{};
        for (unsigned x = 0; x < 8; ++x)
            if (bits >> (7 - x) & 1)
                bytes[x * depth / 8] |=
                    static_cast<std::uint8_t>(((1u << depth) - 1) << (8 - depth - x * depth % 8));
        masks[bits] = __builtin_bit_cast(std::uint64_t, bytes);
    }
    return masks;
}

constexpr std::array<std::uint64_t, 256> masks_1 = cell_masks<1>(), masks_2 = cell_masks<2>(),
                                         masks_4 = cell_masks<4>();

} // namespace

namespace {

// A text row at one depth: the bytes of a cell are a constant count, copied without a call.
template <int depth>
void text_palette_row(const AdapterFile& a, const ModeGeometry& g, const ScreenPalette& p, int y,
                      const std::array<std::uint64_t, 256>& masks, std::uint8_t* out) {
    // A field's value in every field of the word.
    constexpr std::uint64_t ones = ~std::uint64_t{0} / ((std::uint64_t{1} << depth) - 1);
    const std::uint8_t* base = segment_base(a, g.segment);
    const int row = y / g.cell_h, r = y % g.cell_h;
    for (int col = 0; col < g.cols; ++col) {
        const std::uint8_t* cell = base + 2 * (row * g.cols + col);
        const std::uint64_t fg = p.index[cell[1] & 0x0F] * ones;
        const std::uint64_t bg = p.index[(cell[1] >> 4) & 0x07] * ones;
        const std::uint64_t mask = masks[font::glyph(cell[0], g.cell_h)[r]];
        const std::uint64_t pixels = (fg & mask) | (bg & ~mask);
        std::memcpy(out + col * depth, &pixels, depth);
    }
}

} // namespace

ScreenPalette screen_palette(const AdapterFile& a) {
    const ModeGeometry& g = shown_geometry(a);
    ScreenPalette p;
    if (g.graphics)
        meet_graphics(p, a, g);
    else
        meet_text(p, a, g);
    const std::size_t n = p.colours.size();
    p.depth = n <= 2 ? 1 : n <= 4 ? 2 : 4; // at most the sixteen colours of text
    return p;
}

void screen_palette_row(const AdapterFile& a, const ScreenPalette& p, int y, std::uint8_t* out) {
    const ModeGeometry& g = shown_geometry(a);
    if (g.graphics) {
        const std::size_t bytes = static_cast<std::size_t>(g.width + 7) / 8;
        std::memcpy(out, segment_base(a, g.segment) + line_offset(g, y), bytes);
        // One colour is entry 0 everywhere; white met first is entry 0, every bit the other way.
        if (p.colours.size() == 1)
            std::memset(out, 0, bytes);
        else if (p.index[1] == 0)
            for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(~out[i]);
        return;
    }
    if (p.depth == 1)
        text_palette_row<1>(a, g, p, y, masks_1, out);
    else if (p.depth == 2)
        text_palette_row<2>(a, g, p, y, masks_2, out);
    else
        text_palette_row<4>(a, g, p, y, masks_4, out);
}

void screen_row(const AdapterFile& a, int y, std::uint32_t* out) {
    const ModeGeometry& g = shown_geometry(a);
    if (g.graphics && g.width % 8 == 0) {
        // A byte of the line is eight pixels, copied from a table: a presenter renders the
        // whole screen for every frame, so not a pixel at a time through the indices.
        const std::uint8_t* line = segment_base(a, g.segment) + line_offset(g, y);
        for (int i = 0; i < g.width / 8; ++i)
            std::memcpy(out + 8 * i, byte_pixels[line[i]].data(), sizeof byte_pixels[0]);
        return;
    }
    const std::uint32_t* colours = g.graphics ? two_colours : palette;
    std::uint8_t index[1024];
    screen_index_row(a, y, index);
    for (int x = 0; x < g.width; ++x) out[x] = colours[index[x]];
}

Image screen(const AdapterFile& a) {
    Image img;
    screen_size(a, img.width, img.height);
    // Row by row onto the end, not over a screen first filled with zeros (a fifth of a
    // frame's instructions went to the filling).
    img.pixels.reserve(static_cast<std::size_t>(img.width) * img.height);
    std::uint32_t row[1024];
    for (int y = 0; y < img.height; ++y) {
        screen_row(a, y, row);
        img.pixels.insert(img.pixels.end(), row, row + img.width);
    }
    return img;
}

Image with_aspect(const Image& img) {
    Image out;
    out.width = img.width;
    out.height = img.width * 3 / 4;
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y) {
        int sy = y * img.height / out.height;
        std::memcpy(&out.pixels[static_cast<std::size_t>(y) * out.width],
                    &img.pixels[static_cast<std::size_t>(sy) * img.width],
                    sizeof(std::uint32_t) * img.width);
    }
    return out;
}

std::string text(const AdapterFile& a) {
    const ModeGeometry* bios = mode_geometry(a.bios_mode);
    const ModeGeometry& g = bios ? *bios : shown_geometry(a);
    std::string out;
    for (int row = 0; row < g.rows; ++row) {
        std::string line(static_cast<std::size_t>(g.cols), ' ');
        for (int col = 0; col < g.cols; ++col) {
            line[col] = static_cast<char>(
                g.graphics ? a.text_layer[row][col]
                           : segment_base(a, g.segment)[2 * (row * g.cols + col)]);
        }
        out += cp437::to_utf8(line);
        out += '\n';
    }
    return out;
}

} // namespace pc::render
