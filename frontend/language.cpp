#include "frontend/language.h"

#include "frontend/presentation.h"


namespace frontend {

void choose_language(FrontEndState& s) {
    console::clear_screen();
    // Names of one to three characters without an extension: the picture directories (the
    // voice directories have four).
    console::list_files(".\\???");
    // The listing's first line names the directory; it is blanked.
    console::move_cursor(1, 1);
    console::print_line(Text(64, ' '));
    console::move_cursor(19, 1);
    console::print_line("The three letter sub-directories above list language choices.");
    console::move_cursor(21, 1);
    console::print_line("Type in the full name of the language you want, then press ENTER:");
    console::move_cursor(22, 45);
    // The name is not checked against the listing. It reaches the command lines only as
    // words for the platform's interpreter, which starts no host shell: no character in it
    // can start another program or redirect anything.
    s.language_name = console::upper_text(console::input_text());
    s.language_code = console::left_text(s.language_name, 3);
    console::clear_screen();
    show_phrase_in_language(s);
}

} // namespace frontend
