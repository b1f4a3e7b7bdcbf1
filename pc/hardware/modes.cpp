/*
 * Looks up fixed geometry records by BIOS mode number and works out where a graphics line lies in
 * memory. Hercules graphics has no number of its own here, so a flag in the adapter selects its
 * record ahead of the mode. Which modes a card accepts is decided separately, and its start mode
 * follows from that answer.
 */
#include "pc/hardware/modes.h"

namespace pc {
namespace {

// mode, graphics, width, height, cols, rows, cell_w, cell_h, segment, banks, bytes_per_line
constexpr ModeGeometry modes[] = {
    {mode_text_colour, false, 640, 400, 80, 25, 8, 16, 0xB800, 1, 160},
    {mode_text_mono, false, 640, 400, 80, 25, 8, 16, 0xB000, 1, 160},
    {mode_cga_640x200, true, 640, 200, 80, 25, 8, 8, 0xB800, 2, 80},
    {mode_ega_640x350, true, 640, 350, 80, 25, 8, 14, 0xA000, 1, 80},
    {mode_vga_640x480, true, 640, 480, 80, 30, 8, 16, 0xA000, 1, 80},
    {mode_vga_640x480_16, true, 640, 480, 80, 30, 8, 16, 0xA000, 1, 80},
};

// Kept out of the table because it carries the mono text mode's number, which a lookup must
// resolve to the text entry.
constexpr ModeGeometry hercules = {mode_text_mono, true, 720, 348, 80, 25, 9, 14, 0xB000, 4, 90};

} // namespace

const ModeGeometry* mode_geometry(std::uint8_t mode) {
    for (const auto& g : modes)
        if (g.mode == mode) return &g;
    return nullptr;
}

const ModeGeometry& shown_geometry(const AdapterFile& a) {
    if (a.hercules_graphics) return hercules;
    const ModeGeometry* g = mode_geometry(a.bios_mode);
    // A mode number without a record falls back to colour text, so the reference is valid for any
    // value in the adapter.
    return g ? *g : modes[0];
}

bool card_has_mode(Card card, std::uint8_t mode) {
    switch (card) {
    case Card::vga:
    case Card::ibm8514: // an 8514 sits beside a VGA, which the BIOS drives
        return mode == mode_text_colour || mode == mode_cga_640x200 || mode == mode_ega_640x350 ||
               mode == mode_vga_640x480 || mode == mode_vga_640x480_16;
    case Card::mcga:
        return mode == mode_text_colour || mode == mode_cga_640x200 || mode == mode_vga_640x480;
    case Card::ega:
    case Card::ega64:
        return mode == mode_text_colour || mode == mode_cga_640x200 || mode == mode_ega_640x350;
    case Card::cga:
    case Card::att400:
    case Card::pc3270: return mode == mode_text_colour || mode == mode_cga_640x200;
    case Card::egamono:
    case Card::herc:
    case Card::none: return mode == mode_text_mono;
    }
    return false;
}

std::uint8_t card_start_mode(Card card) {
    return card_has_mode(card, mode_text_colour) ? mode_text_colour : mode_text_mono;
}

std::uint32_t line_offset(const ModeGeometry& g, int y) {
    if (g.banks <= 1) return static_cast<std::uint32_t>(y * g.bytes_per_line);
    return static_cast<std::uint32_t>(8192 * (y % g.banks) + g.bytes_per_line * (y / g.banks));
}

} // namespace pc
