/*
 * Turns the current phrase into command lines for the picture viewer and for SAY, runs them, and
 * prints the English text over the picture. All steps work on the one FrontEndState: a
 * presentation first sets number_text, from which both command builders make their file names
 * together with language_code. The picture runs before the phrase row is printed, because the row
 * has to lie over what the viewer drew, and speech comes after the text is on the screen.
 */
#include "frontend/presentation.h"

#include "frontend/catalogue.h"
#include "frontend/layout.h"


namespace frontend {

using console::join;

namespace {

// 27 blanks before the words, none after.
constexpr const char* map_prompt = "                           press any key to continue";

// Builds the command anew on each call, so number_text and language_code must already be those of
// the phrase to show.
void run_picture(FrontEndState& s) {
    build_picture_command(s);
    console::run_command(s.picture_command);
}

// Speech after a presentation plays only when sound is exactly "ON ".
void speak_by_rule(FrontEndState& s) {
    // Built even when the sound is off, so speech_command follows the phrase shown whether or not
    // it is played.
    build_speech_command(s);
    if (s.sound_state == "ON ") console::run_command(s.speech_command);
}

} // namespace

// With language_code "JAP" and number_text "12" this gives "ridireri .\JAP\12JAP.gtd".
void build_picture_command(FrontEndState& s) {
    s.picture_command =
        join(join(join(join(join("ridireri .\\", s.language_code), "\\"), s.number_text),
                  s.language_code),
             ".gtd");
}

// With "JAP", "12" and device "1" this gives "SAY  .\JAPZ\12JAP.V*    /Plpt1 /T /Q".
void build_speech_command(FrontEndState& s) {
    Text base =
        join(join(join(join("SAY  .\\", s.language_code), "Z\\"), s.number_text), s.language_code);
    // Exactly one of the three choices is ever stored, so exactly one test matches.
    if (s.device_choice == "1") s.speech_command = join(base, ".V*    /Plpt1 /T /Q");
    if (s.device_choice == "2") s.speech_command = join(base, ".V*   /T /Q");
    if (s.device_choice == "3") s.speech_command = join(base, ".V*   /PISP /T /Q");
}

void show_world_map(bool at_start) {
    if (!at_start) console::clear_screen();
    console::run_command(at_start ? "ridireri world1.gtd" : "ridireri WORLD1.gtd");
    wait_for_continue(map_prompt);
}

// Takes the text from first_phrase_text instead of reading a record, and does not test for
// no_language. The file number is fixed at 1 while the row shows phrase_number, so the two agree
// only while phrase_number is 1.
void show_first_phrase(FrontEndState& s) {
    s.number_text = Text("1");
    draw_quit_hint();
    print_phrase_row(s.phrase_number, Text(first_phrase_text));
    run_picture(s);
    speak_by_rule(s);
    // Again over the picture the viewer left.
    draw_quit_hint();
    print_phrase_row(s.phrase_number, Text(first_phrase_text));
}

void show_phrase_in_language(FrontEndState& s) {
    s.number_text = phrase_number_text(s.phrase_number);
    if (s.language_code == no_language) return;
    read_phrase(s, s.phrase_number);
    run_picture(s);
    print_phrase_row(s.phrase_number, s.record_text);
    if (s.phrase_number == 1) print_language_question(s, question_suffix_long);
    speak_by_rule(s);
    // The close waits until the row is printed, since record_text is bound to the record buffer
    // while the catalogue is open.
    console::close_all_files();
}

// Clears first, because the phrase list is still on the screen when a number has been picked.
void show_picked_phrase(FrontEndState& s) {
    s.number_text = phrase_number_text(s.phrase_number);
    console::clear_screen();
    run_picture(s);
    read_phrase(s, s.phrase_number);
    print_phrase_row(s.phrase_number, s.record_text);
    speak_by_rule(s);
    console::close_all_files();
}

void show_next_phrase(FrontEndState& s) {
    // At the last phrase, the last phrase again.
    if (s.phrase_number == s.phrase_count) s.phrase_number = s.phrase_count - 1;
    // With 40 phrases, phrase 39 gives m = 40; at phrase 40 the line above steps back to 39, so m
    // is 40 again.
    int m = s.phrase_number + 1;
    s.number_text = phrase_number_text(m);
    if (s.language_code == no_language) return;
    run_picture(s);
    read_phrase(s, m);
    print_phrase_row(m, s.record_text);
    s.phrase_number = m;
    speak_by_rule(s);
    console::close_all_files();
}

void repeat_phrase(FrontEndState& s) {
    s.number_text = phrase_number_text(s.phrase_number);
    if (s.language_code != no_language) {
        run_picture(s);
        read_phrase(s, s.phrase_number);
        print_phrase_row(s.phrase_number, s.record_text);
        if (s.phrase_number == 1) print_language_question(s, question_suffix_long);
        console::close_all_files();
    }
    // The repeat key speaks whatever the sound setting says.
    if (s.language_code != no_language) {
        build_speech_command(s);
        console::run_command(s.speech_command);
    }
    console::close_all_files();
}

// Mirror of show_next_phrase: phrase 5 gives m = 4, and phrase 1 is first raised to 2 so that m is
// 1, never 0.
void show_prior_phrase(FrontEndState& s) {
    // At phrase 1, phrase 1 again.
    if (s.phrase_number == 1) s.phrase_number = 2;
    int m = s.phrase_number - 1;
    s.number_text = phrase_number_text(m);
    if (s.language_code == no_language) return;
    run_picture(s);
    read_phrase(s, m);
    print_phrase_row(m, s.record_text);
    if (m == 1) print_language_question(s, question_suffix_short);
    s.phrase_number = m;
    speak_by_rule(s);
    console::close_all_files();
}

} // namespace frontend
