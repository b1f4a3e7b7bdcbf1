// Code page 437 glyphs for the BIOS: 8 x 8, 8 x 14 and 8 x 16, one byte a glyph row, the
// most significant bit leftmost. Generated at build time from Debian's console fonts.
#pragma once

#include <cstdint>

namespace pc::font {

// The rows of the glyph of `ch` in the font of cell height `height` (8, 14 or 16; any other
// height gives the 16-line font).
const std::uint8_t* glyph(std::uint8_t ch, int height);

} // namespace pc::font
