/*
 * Picks the table for the cell height and steps to the character's rows: character 65 at height 14
 * starts at byte 910.
 */
#include "pc/hardware/font.h"

namespace pc::font {

extern const std::uint8_t glyphs_8[256 * 8];
extern const std::uint8_t glyphs_14[256 * 14];
extern const std::uint8_t glyphs_16[256 * 16];

const std::uint8_t* glyph(std::uint8_t ch, int height) {
    switch (height) {
    case 8: return glyphs_8 + ch * 8;
    case 14: return glyphs_14 + ch * 14;
    default: return glyphs_16 + ch * 16;
    }
}

} // namespace pc::font
