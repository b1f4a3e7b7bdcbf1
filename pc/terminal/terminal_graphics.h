// Pictures of the graphics modes for a terminal: Unicode symbol art into the cells of a grid
// and sixel pictures through libchafa, kitty and iTerm2 pictures as PNG files.
#pragma once

#include "pc/monitor/render.h"
#include "pc/terminal/terminal_caps.h"
#include "pc/terminal/terminal_text.h"

#include <string>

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

// What brings a sixel or kitty picture drawn at the top left from `before` to `after` (the
// same size): each run of cell rows whose pixels changed, as a picture of its own (of the cell
// columns that changed in it) drawn from the cursor put on its first row and column. For
// sixel the runs are whole bands of cell rows whose height is a multiple of six pixels (a
// sixel row), so that no band paints into the row below it; kitty places a picture over the
// ones before it. Empty when nothing changed.
std::string picture_changes(const render::Image& before, const render::Image& after, int cell_w,
                            int cell_h, Graphics graphics);

} // namespace pc::terminal
