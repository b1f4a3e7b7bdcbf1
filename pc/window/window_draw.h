// The window's picture: the 4:3 screen on the window's own surface, in whole multiples when
// they fit (else shrunk to fit), or as large as it fits (`fill`, full screen), centred on black.
// Only the rows that changed are copied and sent to the display, so a character costs a strip and
// not the whole window.
#pragma once

#include "pc/monitor/render.h"

#include <SDL2/SDL_video.h>

namespace pc::window {

struct WindowPicture {
    render::Image shown; // what the window shows, at one pixel per picture pixel
    int surface_w = 0, surface_h = 0;
    SDL_Rect dst{};    // where the picture lies on the surface
    int scale = 0;     // the whole multiple, 0 when the picture is shrunk or stretched to fit
    bool fill = false; // as large as the surface takes, not only in whole multiples
    bool laid_out_fill = false;
};

// Shows `img`: the rows that differ from what is shown, or all of it when the window's size
// or the picture's has changed or `full` is asked for. Gives false when the window has no
// surface to draw on.
bool draw_picture(SDL_Window* window, WindowPicture& p, render::Image img, bool full);

} // namespace pc::window
