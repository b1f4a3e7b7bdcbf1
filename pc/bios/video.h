// BIOS video services over the adapter: modes, cursor, character output, teletype, scrolling
// and the adapter detection data. Rows and columns are 0-based here, as the BIOS counts.
#pragma once

#include "pc/hardware/adapter.h"

#include <cstdint>

namespace pc::video {

// Sets a BIOS mode (clears its video memory and the text layer, cursor to 0,0). Gives false,
// changing nothing, when the card lacks the mode. Ends Hercules graphics.
bool set_mode(std::uint8_t mode);
std::uint8_t get_mode();

// The BIOS grid of the current mode.
int columns();
int rows();

void set_cursor(int row, int col); // clamped to the grid
void get_cursor(int& row, int& col);

// Writes a character `count` times from the cursor on, without moving the cursor (INT 10h
// function 09h). Text modes: character and attribute into video memory. Graphics modes: the
// glyph over the whole cell, colour `attr` on 0; bit 7 of `attr` draws with exclusive-or.
void write_char(std::uint8_t ch, std::uint8_t attr, int count = 1);

// Teletype output (function 0Eh): CR, LF, BS and BEL act; other bytes are drawn and the
// cursor moves on, wrapping at the end of the row and scrolling the whole screen at its foot.
// In text modes the cell keeps its attribute; in graphics modes the glyph is drawn in
// `colour`.
void teletype(std::uint8_t ch, std::uint8_t colour = 7);

// Scrolls the window of rows top..bottom and columns left..right up by `lines` (0 or more
// than the height: blanks the window), the new rows filled with `fill` (text modes: the
// attribute of the blanks; graphics modes: the colour).
void scroll_up(int lines, int top, int left, int bottom, int right, std::uint8_t fill);

// Sounds the bell (counted in the adapter; the window plays it).
void beep();

// What the Console asks the BIOS about the card.
enum class DisplayClass { mda, hercules, cga, ega, mcga, vga };
struct AdapterInfo {
    DisplayClass display_class;
    bool colour_display;   // a colour monitor is attached
    bool enhanced_display; // an EGA drives an enhanced colour display
    int memory_kb;         // EGA memory: 64 or 256
};
AdapterInfo detect();

} // namespace pc::video
