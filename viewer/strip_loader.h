// Loading the rows of an uncompressed picture into the picture buffer, from one strip or a
// table of strips, inverted where white is stored as zero, and thinned where a picture in
// several strips is taller than the display class allows.
#pragma once

#include "viewer/viewer_state.h"

#include <cstdint>
#include <cstdio>

// Rows above which a picture in several strips is thinned, by display class: the screen
// height of the class's mode plus 20.
std::uint16_t fitting_threshold(std::uint16_t display_class);

// Reads one row of bytes_per_row bytes to `destination`: cleared first, then read, then
// inverted when photometric is 1. Gives -1 (after its message) when compression is not 1.
std::int16_t read_row(ViewerState& v, std::uint8_t* destination, std::FILE* file);

// Fills v.picture_buffer from the open file; 0, or -1 once read_row refused a row.
std::int16_t load_picture(ViewerState& v, std::FILE* file);
