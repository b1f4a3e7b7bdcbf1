// The viewer's side of the display adapter: the class the loader fits rows to, the start of
// graphics through BGI with the layout of the mode, and the copy of the rows into video
// memory. Graphics mode is never ended: the picture stays on the screen after the viewer.
#pragma once

#include "viewer/viewer_state.h"

#include <cstdint>

// Sets v.display_class from detectgraph: driver 1 CGA, 7 Hercules; 9 (VGA) and anything else
// leave the start value 2.
void detect_display_class(ViewerState& v);

// Sets v.shown to what show_picture will copy on this adapter: as many rows as the screen
// has lines, as many bytes of each as a line holds; nothing where graphics cannot start.
void plan_shown_part(ViewerState& v);

// Fills v.layout for BGI drivers 1, 2, 3 and 7 and gives 0; -1 for any other, setting nothing.
int build_screen_layout(ViewerState& v, int driver);

// Switches into the graphics mode with v.layout filled and gives 0; or prints why not and
// gives the exit status (1) the program must end with.
int start_graphics(ViewerState& v);

// Copies `rows` rows of the buffer to the top of the screen, whole rows, one move each.
void copy_rows_to_screen(ViewerState& v, const PictureBuffer& buffer, std::uint16_t bytes_per_row,
                         std::uint16_t rows);

// start_graphics, then the copy of image_length rows or the screen height, whichever is
// smaller. Gives 0, or the exit status of start_graphics.
int show_picture(ViewerState& v);
