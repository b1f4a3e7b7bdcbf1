/*
 * Draws the boxes and texts of the main menu and the quit question, and runs two prompts that wait
 * for a key. Frame lines go through put_char_at one cell at a time, and put_run and bottom_edge
 * build on it. Later drawing replaces earlier cells, so the order of calls decides what stays on
 * the screen.
 */
#include "frontend/layout.h"


namespace frontend {

namespace {

constexpr const char* hint_text = "ENTER A NUMBER FROM THE LINE ABOVE:";

// The bottom edge of a frame closing on row 23 from column `left` to column 58.
void bottom_edge(int left) {
    put_char_at(23, left, bottom_left);
    put_char_at(23, 58, bottom_right);
    put_run(23, left + 1, 57, horizontal);
}

} // namespace

// Printing ends in a line break, so rows up to 23 are safe, while a character put on row 24 would
// scroll the window. A code outside 0 to 255 raises error 5.
void put_char_at(int row, int column, int code) {
    console::move_cursor(single(row), single(column));
    console::print_line(console::char_text(single(code)));
}

// Both end columns are included; nothing is drawn when the first lies beyond the last.
void put_run(int row, int first_column, int last_column, int code) {
    for (int c = first_column; c <= last_column; ++c) put_char_at(row, c, code);
}

// Any key continues. The screen is cleared afterwards, so the caller must redraw what it still
// needs.
void wait_for_continue(const Text& prompt) {
    console::move_cursor(23, 1);
    console::print_line(prompt);
    console::read_key();
    console::clear_screen();
}

void ask_speech_device(FrontEndState& s) {
    // The question is printed over itself each time, with the key refused last after it.
    for (;;) {
        console::move_cursor(10, 1);
        console::print_inline(
            " Do you have (1) A Speech Thing, (2) A Sound Master II Board, (3) neither  ");
        console::print_line(s.device_choice);
        s.device_choice = console::read_key();
        if (s.device_choice == "1" || s.device_choice == "2" || s.device_choice == "3") return;
    }
}

void draw_menu_frame() {
    put_char_at(22, 21, vertical);
    put_char_at(22, 58, vertical);
    put_char_at(21, 21, top_left);
    put_char_at(21, 58, top_right);
    put_run(21, 22, 57, horizontal);
    bottom_edge(21);
}

void draw_quit_hint() {
    console::move_cursor(22, 23);
    console::print_line(hint_text);
    put_char_at(19, 73, top_left);
    put_char_at(19, 80, top_right);
    put_char_at(21, 73, bottom_left);
    put_char_at(21, 80, bottom_right);
    put_run(19, 74, 79, horizontal);
    put_run(21, 74, 79, horizontal);
    put_char_at(20, 73, vertical);
    put_char_at(20, 80, vertical);
    console::move_cursor(20, 74);
    console::print_line("9 QUIT");
}

void draw_menu(const FrontEndState& s) {
    console::move_cursor(21, 1);
    console::print_line(Text(80, ' '));
    console::move_cursor(22, 23);
    console::print_line(hint_text);
    console::move_cursor(20, 1);
    // 68 + 3 + 9 = 80 characters: "9 QUIT" covers the quit box's middle row.
    console::print_line(console::join(
        console::join("1 MAP  2 LANGUAGE  3 LIST  4 PRIOR #  5 REPEAT #  6 NEXT #  8 SOUND ",
                      s.sound_state),
        "  9 QUIT "));
    put_char_at(22, 21, vertical);
    put_char_at(22, 58, vertical);
    put_run(21, 22, 57, horizontal);
    // Covers the whole row, corners included, so the tees must be drawn after it.
    put_run(21, 1, 80, horizontal);
    put_run(19, 1, 80, upper_half);
    put_run(13, 1, 80, single_line);
    put_char_at(21, 21, tee_down);
    put_char_at(21, 58, tee_down);
    bottom_edge(21);
    // From column 37 there is room for 44 characters; a longer name breaks to row 13 and
    // overwrites the line there.
    console::move_cursor(12, 37);
    console::print_line(s.language_name);
}

void draw_quit_question() {
    console::clear_screen();
    draw_quit_hint();
    // The 41 characters fill columns 17 to 57, which covers the hint just drawn in columns 23 to
    // 57.
    console::move_cursor(22, 17);
    console::print_line(" Do you really want to QUIT <Y>es or <N>o");
    put_char_at(22, 15, vertical);
    put_char_at(22, 58, vertical);
    put_char_at(21, 15, top_left);
    put_char_at(21, 58, top_right);
    put_run(21, 16, 57, horizontal);
    bottom_edge(15);
}

} // namespace frontend
