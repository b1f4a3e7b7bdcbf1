#include "frontend/phrase_list.h"

#include "frontend/catalogue.h"
#include "frontend/presentation.h"

#include <cmath>


namespace frontend {

int next_list_start(int list_start, const Text& key, int phrase_count) {
    if (key == "M") list_start = list_start + page_size;
    if (key == "m") list_start = list_start + page_size;
    if (key == "l") list_start = list_start - page_size;
    if (key == "L") list_start = list_start - page_size;
    if (list_start < 1) list_start = 1;
    if (list_start > phrase_count) list_start = phrase_count - (page_size - 1);
    // A catalogue shorter than a page would put the start below record 1.
    if (list_start < 1) list_start = 1;
    return list_start;
}

int picked_phrase(float typed, int phrase_count) {
    // Clamped as a single first, so that no typed value overflows the whole number.
    float n = std::nearbyint(typed);
    if (n < 1) n = 1;
    if (n >= static_cast<float>(phrase_count)) return phrase_count;
    return static_cast<int>(n);
}

void browse_phrase_list(FrontEndState& s) {
    console::clear_screen();
    Text key;
    // Pages are printed over each other; the screen is cleared only once.
    do {
        open_catalogue(s);
        for (int r = 1; r <= page_size; ++r) {
            int k = s.list_start + r - 1;
            console::get_record(1, single(k));
            console::move_cursor(single(r), 1);
            console::print_number_inline(single(k));
            console::print_line(s.record_text);
        }
        console::close_all_files();
        console::move_cursor(21, 1);
        console::print_line("(M)ore questions, (L)ower numbered questions, (P)ick a question:");
        console::move_cursor(23, 1);
        console::print_line("");
        key = console::read_key();
        s.list_start = next_list_start(s.list_start, key, s.phrase_count);
    } while (key != "p" && key != "P");

    console::move_cursor(21, 1);
    console::print_line(console::join("Enter the number you want:", Text(51, ' ')));
    int picked = picked_phrase(console::input_number(), s.phrase_count);
    if (picked < 1) {
        // An empty catalogue has no phrase to show: the menu comes back on a clear screen.
        s.phrase_number = 1;
        console::clear_screen();
        return;
    }
    s.phrase_number = picked;
    show_picked_phrase(s);
}

} // namespace frontend
