#include "frontend/catalogue.h"

namespace frontend {

void open_catalogue(FrontEndState& s) {
    console::open_record_file("R", 1, Text(catalogue_name), single(record_length), s.record_text);
}

void count_phrases(FrontEndState& s) {
    open_catalogue(s);
    // The end-of-file state is set only by a short read, so the loop reads one record past
    // the last whole one and k stops two beyond the count.
    // A regular file's count follows from its size, in a read or two whatever its length;
    // the loop stays for what the size cannot answer.
    int k = 1;
    int whole = console::whole_records(1);
    if (whole >= 0) k = whole + 2;
    while (!console::at_end_of_file(1)) {
        console::get_record(1, single(k));
        k = k + 1;
    }
    s.phrase_count = k - 2;
    console::close_all_files();
}

void read_phrase(FrontEndState& s, int n) {
    open_catalogue(s);
    console::get_record(1, single(n));
}

Text phrase_number_text(int n) {
    Text t = console::number_text_of(single(n));
    if (n < 10) return console::right_text(t, 1);
    if (n < 100) return console::right_text(t, 2);
    return console::right_text(t, 3);
}

void print_phrase_row(int n, const Text& text) {
    console::move_cursor(16, 1);
    console::print_number_inline(single(n));
    console::print_line(text);
}

void print_language_question(const FrontEndState& s, std::string_view suffix) {
    console::move_cursor(16, 17);
    console::print_line(console::join(s.language_name, Text(suffix)));
}

} // namespace frontend
