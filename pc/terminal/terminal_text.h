// The PC's screen as a grid of terminal cells, and the bytes that bring a terminal from one
// grid to the next. Text modes are real characters in the attribute's colours; in graphics
// modes the picture fills the cells of the PC's character grid and the characters the BIOS
// drew there are laid over it as real characters in their own cells.
#pragma once

#include "pc/hardware/adapter.h"
#include "pc/hardware/modes.h"
#include "pc/terminal/terminal_caps.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pc::terminal {

struct Cell {
    char32_t ch = U' ';
    std::uint32_t fg = 0xAAAAAA, bg = 0x000000; // 0xRRGGBB
    bool blink = false;
    // Text that is more than one code point or wider than a cell (the words of a picture):
    // 1 + its index in Grid::texts, shown in place of `ch`; the cell right of a double-width
    // one is its `tail`, written by it.
    std::uint32_t text = 0;
    bool tail = false;
    bool operator==(const Cell&) const = default; // within one grid (see same_cell)
};

struct Grid {
    int cols = 0, rows = 0;
    std::vector<Cell> cells;
    std::vector<std::string> texts;
    bool cursor_shown = false;
    int cursor_row = 0, cursor_col = 0;
    void resize(int c, int r, Cell fill = Cell{});
    Cell& at(int row, int col) { return cells[static_cast<std::size_t>(row) * cols + col]; }
    const Cell& at(int row, int col) const {
        return cells[static_cast<std::size_t>(row) * cols + col];
    }
};

// A part of a grid, in cells.
struct Area {
    int left = 0, top = 0, width = 0, height = 0;
};

// The PC's character grid stays whole: one PC cell a terminal cell from the top left, in
// text modes and over graphics alike, so that rules, boxes and columns keep their places.
// A terminal needs its columns and its first 25 rows (the rows below, a mode of 30 rows
// shows where there is room).
int rows_needed(int pc_rows);
bool grid_fits(int cols, int rows, int pc_cols, int pc_rows);

// A terminal too small for the grid: one line that says what size it needs.
void too_small_grid(int pc_cols, int pc_rows, Grid& grid);

// A text mode in a grid of the terminal's size (one that fits: grid_fits).
void text_mode_grid(const AdapterFile& a, const ModeGeometry& g, Grid& grid);

// Terminal columns (0 to width-1, or -1: not shown) for the characters of one PC row of
// `n` cells laid into `width` columns: each run of text (words with single blanks between
// them) starts where its place scales to, its characters side by side, with a blank before
// the next run.
std::vector<int> place_row(const std::uint8_t* chars, int n, int width);

// Terminal rows for `n` PC rows laid into `height` rows: where each scales to, a row with
// text moved down (or up, at the bottom) when one with text already took its place.
// `has_text[i]` tells which rows have text.
std::vector<int> place_rows(const std::vector<bool>& has_text, int height);

// The characters of the text layer of a graphics mode laid over the picture's `area`: its
// rows, and the terminal's columns up to the screen's (one cell a character where they fit;
// the picture's when it is wider).
void overlay_text_layer(const AdapterFile& a, const ModeGeometry& g, Area area, Grid& grid);

// The 16 attribute colours.
std::uint32_t attribute_colour(int index);

// SGR parameters (without ESC [ and m) for a cell's colours at the terminal's colour depth.
std::string sgr(const Cell& cell, Colours colours);

// Whether a cell of `a` shows what one of `b` does.
bool same_cell(const Grid& a, const Cell& x, const Grid& b, const Cell& y);

// The bytes that turn what `shown` is into `next` (cells that differ, the cursor at the end).
// A `shown` of another size than `next` redraws the whole grid after clearing the screen.
std::string frame_bytes(const Grid& shown, const Grid& next, Colours colours);

// UTF-8 of one code point.
void append_utf8(std::string& out, char32_t cp);

} // namespace pc::terminal
