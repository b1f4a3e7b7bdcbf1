// Geometry of the adapter's hardware modes: what each BIOS mode looks like in pixels, cells
// and memory, and which modes each card can be set to.
#pragma once

#include "pc/hardware/adapter.h"

#include <cstdint>

namespace pc {

struct ModeGeometry {
    std::uint8_t mode; // BIOS mode number
    bool graphics;
    int width, height;  // pixels as rendered
    int cols, rows;     // BIOS character grid
    int cell_w, cell_h; // pixels of a cell (text modes: of the rendered glyph)
    std::uint16_t segment;
    int banks;          // interleaved banks of 8192 bytes (1: none)
    int bytes_per_line; // graphics modes
};

// Geometry of a BIOS mode the adapter knows, or nullptr.
const ModeGeometry* mode_geometry(std::uint8_t mode);

// What the screen shows now: Hercules graphics when it is on, else the BIOS mode.
const ModeGeometry& shown_geometry(const AdapterFile& a);

// Whether the BIOS of this card accepts the mode.
bool card_has_mode(Card card, std::uint8_t mode);

// The text mode a card starts in (07h on monochrome cards, else 03h).
std::uint8_t card_start_mode(Card card);

// Offset within the mode's segment of graphics line y.
std::uint32_t line_offset(const ModeGeometry& g, int y);

} // namespace pc
