// The adapter as pixels, for every hardware mode: used by the window, `pcscreen shot` and the
// journal. A swappable backend: it only reads the adapter.
#pragma once

#include "pc/hardware/adapter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pc::render {

// The 16 colours of the text attribute, 0xRRGGBB; the graphics modes draw 0 and 15.
inline constexpr std::uint32_t palette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels; // 0xRRGGBB, row after row
};

// The screen as the monitor shows it, at one pixel per adapter pixel.
Image screen(const AdapterFile& a);

// Its size, and its row y (0 to height - 1) as `width` pixels to `out`: for writers that need
// no whole picture in memory.
void screen_size(const AdapterFile& a, int& width, int& height);
void screen_row(const AdapterFile& a, int y, std::uint32_t* out);

// The same as indices into the colours the mode shows (0 black and 1 white in the graphics
// modes, the sixteen of the text attribute in text), one a pixel.
void screen_index_row(const AdapterFile& a, int y, std::uint8_t* out);

// The same indices packed as a palette picture stores them, the leftmost pixel in the top
// bits: one bit a pixel in the graphics modes (as video memory holds the line), four in text.
int screen_index_bits(const AdapterFile& a);
void screen_packed_row(const AdapterFile& a, int y, std::uint8_t* out);

// The colours of the screen in the order a scan of its pixels, row after row, meets them
// (the palette a picture of screen() is given), each mode index's entry among them, and the
// bits a pixel that palette packs to (1 for two colours, 2 for four, 4 for sixteen).
struct ScreenPalette {
    std::vector<std::uint32_t> colours;
    std::uint8_t index[16] = {};
    int depth = 1;
};
ScreenPalette screen_palette(const AdapterFile& a);
// Row y as entries of that palette, packed at its depth, the leftmost pixel in the top bits.
void screen_palette_row(const AdapterFile& a, const ScreenPalette& p, int y, std::uint8_t* out);

// The same stretched to the 4:3 shape a monitor gave every mode (height = width * 3 / 4,
// rows repeated by nearest neighbour).
Image with_aspect(const Image& img);

// The text layer, one line per cell row, CP437 shown as UTF-8 (trailing blanks kept).
std::string text(const AdapterFile& a);

} // namespace pc::render
