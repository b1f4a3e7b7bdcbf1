// What the front end draws around the phrase row: the notice screens, the device question,
// the menu with its frames and separators, the quit box and the quit question, the continue
// prompts. Frames go one character at a time, each printed as a line of its own at its cell.
#pragma once

#include "frontend/state.h"

namespace frontend {

// Code page 437 frame characters.
inline constexpr int vertical = 186, top_right = 187, bottom_right = 188, single_line = 196,
                     bottom_left = 200, top_left = 201, tee_down = 203, horizontal = 205,
                     upper_half = 223;

// One frame character at a cell, and a run of one character along a row.
void put_char_at(int row, int column, int code);
void put_run(int row, int first_column, int last_column, int code);

// Row 23: the prompt, a key (thrown away), a cleared screen.
void wait_for_continue(const Text& prompt);

void show_notices();
void ask_speech_device(FrontEndState& s);

void draw_menu_frame();
void draw_quit_hint();
void draw_menu(const FrontEndState& s);
void draw_quit_question();

} // namespace frontend
