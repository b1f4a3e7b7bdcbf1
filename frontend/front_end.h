// The spine of veldranik: start-up, the main menu loop and its two small actions of its own.
#pragma once

#include "frontend/state.h"

namespace frontend {

[[noreturn]] void run_front_end();

// Menu key 8: the sound question inside the menu frame.
void ask_sound(FrontEndState& s);

// Menu key 9: Y or y ends the program; N or n blanks rows 19 to 23; any other key returns
// with the question still on the screen.
void confirm_quit();

} // namespace frontend
