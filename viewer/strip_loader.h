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

// Fills v.picture_buffer from the open file; 0, or -1 (after its message) when the rows are
// compressed (compression other than 1). Each stored row is what was read for it, cleared
// where the file ends and inverted when photometric is 1; a dropped row is read only when it
// stays in the slot behind the last kept row. Of the buffer only v.shown is filled: nothing
// is read for rows or bytes the screen does not show.
std::int16_t load_picture(ViewerState& v, std::FILE* file);
