#include "frontend/front_end.h"

#include "frontend/catalogue.h"
#include "frontend/language.h"
#include "frontend/layout.h"
#include "frontend/phrase_list.h"
#include "frontend/presentation.h"


namespace frontend {

namespace {

[[noreturn]] void end_front_end() {
    console::clear_screen();
    // 2 then 0 forces a real mode change, so the text screen comes back cleared.
    console::set_screen_mode(2);
    console::set_screen_mode(0);
    console::end_program();
}

// At most one action per pass: menu_key does not change while the pass runs.
void dispatch(FrontEndState& s) {
    const Text& key = s.menu_key;
    if (key == "1")
        show_world_map(false);
    else if (key == "2")
        choose_language(s);
    else if (key == "3")
        browse_phrase_list(s);
    else if (key == "6")
        show_next_phrase(s);
    else if (key == "5")
        repeat_phrase(s);
    else if (key == "4")
        show_prior_phrase(s);
    else if (key == "8")
        ask_sound(s);
    else if (key == "9")
        confirm_quit();
}

} // namespace

void ask_sound(FrontEndState& s) {
    console::move_cursor(22, 23);
    console::print_line("Do you want SOUND,  <Y>es OR <N>o ");
    Text key = console::read_key();
    s.sound_state = (key == "y" || key == "Y") ? "ON " : "OFF";
}

void confirm_quit() {
    draw_quit_question();
    Text key = console::read_key();
    if (key == "Y" || key == "y") {
        console::close_all_files();
        end_front_end();
    }
    if (key == "N" || key == "n") {
        for (int r = 19; r <= 23; ++r) {
            console::move_cursor(single(r), 1);
            console::print_line(Text(80, ' '));
        }
    }
}

void run_front_end() {
    console::set_screen_mode(2);
    console::set_screen_mode(0);
    console::clear_screen();
    FrontEndState s;
    show_notices();
    ask_speech_device(s);
    console::set_screen_mode(9);
    show_world_map(true);
    count_phrases(s);
    show_first_phrase(s);
    for (;;) {
        draw_menu_frame();
        dispatch(s);
        draw_menu(s);
        s.menu_key = console::read_key();
        // The picture and text of this pass are gone before the next one.
        console::clear_screen();
    }
}

} // namespace frontend
