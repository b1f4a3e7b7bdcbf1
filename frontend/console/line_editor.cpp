// Typed lines on the screen: the prompt, the editor shown as it is typed (wrapping and
// scrolling like printed text), the block cursor of the graphics modes, and the retries of
// input_text and input_number.
#include "frontend/console/line_editor.h"

#include "frontend/console/console_state.h"
#include "frontend/console/line_parser.h"

#include <algorithm>
#include <vector>

namespace console {
namespace {

struct Cell {
    int row, column;
};

// Where each character of the line stands. Cells are given out as the line grows, the way
// printed text advances, and follow the window when it scrolls.
struct LineScreen {
    Cell origin;             // the cell before the first character
    std::vector<Cell> cells; // cells[i]: character i
};

void follow_scroll(LineScreen& ls) {
    auto up = [](Cell& c) {
        if (c.row <= window_bottom) --c.row; // row 25 is never scrolled
    };
    up(ls.origin);
    for (Cell& c : ls.cells) up(c);
}

const Cell& cell_of(LineScreen& ls, std::size_t i) {
    while (ls.cells.size() <= i) {
        Cell c = ls.cells.empty() ? ls.origin : ls.cells.back();
        if (c.column < last_column) {
            ls.cells.push_back({c.row, c.column + 1});
            continue;
        }
        ConsoleState& s = state();
        s.row = c.row;
        if (line_break()) follow_scroll(ls);
        ls.cells.push_back({s.row, 1});
    }
    return ls.cells[i];
}

void draw_at(LineScreen& ls, std::size_t i, std::uint8_t ch) {
    Cell c = cell_of(ls, i);
    if (c.row >= 1) draw_cell(c.row, c.column, ch);
}

// Redraws from the first character that changed, blanking what the line lost.
void redraw(LineScreen& ls, const Text& before, const Text& after) {
    std::size_t from = 0;
    while (from < before.size() && from < after.size() && before[from] == after[from]) ++from;
    std::size_t to = std::max(before.size(), after.size());
    for (std::size_t i = from; i < to; ++i)
        draw_at(ls, i, i < after.size() ? static_cast<std::uint8_t>(after[i]) : ' ');
}

// The cursor's cell: the visible cursor in mode 0, a block drawn with exclusive-or in the
// graphics modes (drawn again, it is gone).
void mark_cursor(LineScreen& ls, const LineEditor& e) {
    Cell c = cell_of(ls, e.cursor);
    ConsoleState& s = state();
    if (s.screen_mode == 0) {
        pc::video::set_cursor(c.row - 1, c.column - 1);
        return;
    }
    toggle_block(c.row, c.column, e.insert ? 0xDC : '_');
}

// The Console's cursor just behind the line's last character.
void cursor_after_line(LineScreen& ls, const LineEditor& e) {
    Cell last = e.line.empty() ? ls.origin : cell_of(ls, e.line.size() - 1);
    ConsoleState& s = state();
    s.row = last.row;
    s.column = last.column + 1;
}

Text edit_line() {
    ConsoleState& s = state();
    if (s.column > last_column) line_break(); // a pending wrap: the line starts below
    LineScreen ls{{s.row, s.column - 1}, {}};
    LineEditor e;
    for (;;) {
        mark_cursor(ls, e);
        pc::keyboard::Key key = next_key();
        if (s.screen_mode != 0) mark_cursor(ls, e);
        Text before = e.line;
        switch (edit_key(e, key)) {
        case EditOutcome::edited: redraw(ls, before, e.line); break;
        case EditOutcome::ignored: break;
        case EditOutcome::beep: beep(); break;
        case EditOutcome::enter:
            cursor_after_line(ls, e);
            line_break();
            show_text_cursor();
            return e.line;
        case EditOutcome::stop:
            pc::keyboard::flush();
            cursor_after_line(ls, e);
            // Right behind the typed text (a line that ends in column 80 keeps its last
            // character); the report's key wait begins with its own line break.
            if (s.column > last_column) line_break();
            hand_cursor_to_bios();
            dos_console_output("*Break*", s.char_colour);
            finish_report();
        }
    }
}

Text prompt_and_edit() {
    // Printed as characters, not as an item: no line-fit rule for the prompt.
    output("? ");
    return edit_line();
}

void redo_from_start() {
    line_break(); // the row after the typed line stays empty
    print_line("Redo from start");
}

} // namespace

Text input_text(Where) {
    for (;;) {
        TextItem item = parse_text_item(prompt_and_edit());
        if (item.ok) return item.text;
        redo_from_start();
    }
}

float input_number(Where) {
    for (;;) {
        NumberItem item = parse_number_item(prompt_and_edit());
        if (item.status == NumberStatus::ok) return item.value;
        if (item.status == NumberStatus::overflow) {
            line_break();
            print_line("Overflow");
            print_line("Redo from start");
            continue;
        }
        redo_from_start();
    }
}

} // namespace console
