// Pictures of the graphics modes for a terminal: Unicode symbol art into the cells of a grid
// and sixel pictures through libchafa, kitty and iTerm2 pictures as PNG files.
#pragma once

#include "pc/monitor/render.h"
#include "pc/terminal/terminal_caps.h"
#include "pc/terminal/terminal_text.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace pc::terminal {

// The symbols of symbol art: half blocks and quadrants (every terminal font has them),
// sextants (2 x 3 a cell) or braille (2 x 4), from PCSCREEN_TERMINAL_SYMBOLS.
enum class Symbols { blocks, sextants, braille };
Symbols symbols_from_environment();

// Draws `img` as symbol art into `area` of `grid`.
void draw_symbols(const render::Image& img, Area area, Symbols symbols, Grid& grid);

// `img` scaled (nearest neighbour) to `width` x `height` pixels; a picture already of that
// size is given back as it is, not copied pixel by pixel.
render::Image scaled(const render::Image& img, int width, int height);
render::Image scaled(render::Image&& img, int width, int height);

// The largest 4:3 picture, in pixels, that fits `cols` x `rows` cells of `cell_w` x `cell_h`.
void picture_pixels(int cols, int rows, int cell_w, int cell_h, int& width, int& height);

// The bytes of one picture in `graphics` (not symbols) showing `img` (already at its final
// size in pixels, which cells of `cell_w` x `cell_h` hold) from the cursor's cell on.
std::string picture_bytes(const render::Image& img, int cell_w, int cell_h, Graphics graphics);

// The pictures a kitty terminal keeps for a screen sent by parts: the one on top in each cell
// (0: the whole picture the parts lie on) and in how many cells each part is on top. A part
// on top nowhere is deleted, so that the terminal never keeps more pictures than the screen
// has cells, however long the program runs.
struct KittyParts {
    int cols = 0;
    std::vector<std::uint32_t> top; // cell by cell, row by row
    std::unordered_map<std::uint32_t, int> cells_on_top;
    std::uint32_t next_id = 1;
};

// After a whole picture of `cols` x `rows` cells: it is on top everywhere.
void kitty_parts_reset(KittyParts& parts, int cols, int rows);

// What brings a sixel or kitty picture drawn at the top left from `before` to `after` (the
// same size): each run of cell rows whose pixels changed, as a picture of its own (of the cell
// columns that changed in it) drawn from the cursor put on its first row and column. For
// sixel the runs are whole bands of cell rows whose height is a multiple of six pixels (a
// sixel row), so that no band paints into the row below it; kitty places a picture over the
// ones before it (each with an id, `kitty` notes it) and then deletes those it left on top
// nowhere. Empty when nothing changed.
std::string picture_changes(const render::Image& before, const render::Image& after, int cell_w,
                            int cell_h, Graphics graphics, KittyParts* kitty = nullptr);

} // namespace pc::terminal
