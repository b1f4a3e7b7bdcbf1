#include "pc/monitor/render.h"

#include "pc/hardware/cp437.h"
#include "pc/hardware/font.h"
#include "pc/hardware/modes.h"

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

} // namespace

void screen_size(const AdapterFile& a, int& width, int& height) {
    const ModeGeometry& g = shown_geometry(a);
    width = g.width;
    height = g.height;
}

std::vector<std::uint32_t> screen_colours(const AdapterFile& a) {
    if (shown_geometry(a).graphics) return {std::begin(two_colours), std::end(two_colours)};
    return {std::begin(palette), std::end(palette)};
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

bool screen_text_two_colours(const AdapterFile& a, std::uint8_t colours[2]) {
    const ModeGeometry& g = shown_geometry(a);
    if (g.graphics) return false;
    const std::uint8_t* base = segment_base(a, g.segment);
    int count = 0;
    for (int i = 0; i < g.rows * g.cols; ++i) {
        const std::uint8_t attr = base[2 * i + 1];
        for (std::uint8_t c : {static_cast<std::uint8_t>(attr & 0x0F),
                               static_cast<std::uint8_t>((attr >> 4) & 0x07)}) {
            if ((count > 0 && c == colours[0]) || (count > 1 && c == colours[1])) continue;
            if (count == 2) return false;
            colours[count++] = c;
        }
    }
    if (count == 1) colours[1] = colours[0];
    return count > 0;
}

void screen_two_colour_row(const AdapterFile& a, int y, const std::uint8_t colours[2],
                           std::uint8_t* out) {
    const ModeGeometry& g = shown_geometry(a);
    const std::uint8_t* base = segment_base(a, g.segment);
    const int row = y / g.cell_h, r = y % g.cell_h;
    const bool one = colours[0] == colours[1];
    for (int col = 0; col < g.cols; ++col) {
        const std::uint8_t* cell = base + 2 * (row * g.cols + col);
        const std::uint8_t fg = cell[1] & 0x0F, bg = (cell[1] >> 4) & 0x07;
        const std::uint8_t glyph_row = font::glyph(cell[0], g.cell_h)[r];
        std::uint8_t bits = 0;
        if (!one && fg == colours[1]) bits |= glyph_row;
        if (!one && bg == colours[1]) bits |= static_cast<std::uint8_t>(~glyph_row);
        out[col] = bits;
    }
}

void screen_row(const AdapterFile& a, int y, std::uint32_t* out) {
    const ModeGeometry& g = shown_geometry(a);
    if (g.graphics && g.width % 8 == 0) {
        // A byte of the line is eight pixels: every terminal frame and browser frame renders
        // the whole screen, so this is not left to a pixel at a time through the indices.
        const std::uint8_t* line = segment_base(a, g.segment) + line_offset(g, y);
        for (int i = 0; i < g.width / 8; ++i)
            for (int x = 0; x < 8; ++x) out[8 * i + x] = two_colours[line[i] >> (7 - x) & 1];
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
    img.pixels.assign(static_cast<std::size_t>(img.width) * img.height, 0);
    for (int y = 0; y < img.height; ++y)
        screen_row(a, y, &img.pixels[static_cast<std::size_t>(y) * img.width]);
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
