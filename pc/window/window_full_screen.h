// Full screen for the window, with or without a window manager. A window manager makes a
// window full screen when asked (SDL's desktop full screen); an X server without one does not,
// and SDL would then draw for a size the window never got (the top-left part of the picture,
// enlarged, until the program ended). There the window is moved and sized to the display by
// hand, and given back its place and size afterwards.
#pragma once

#include <SDL2/SDL_video.h>

namespace pc::window {

struct FullScreen {
    bool on = false;
    bool by_hand = false; // moved and sized over the display, no window manager involved
    SDL_Rect windowed{};  // where the window was, to go back to
};

// Switches full screen on or off.
void toggle_full_screen(SDL_Window* window, FullScreen& f);

} // namespace pc::window
