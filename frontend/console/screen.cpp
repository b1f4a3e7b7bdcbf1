// The screen: the 80 x 25 grid in modes 0, 2 and 9, character output with the pending column
// 81, the control characters, the line-fit rule, line breaks and scrolling inside rows 1 to
// 24, mode changes, clearing and the cursor.
#include "frontend/console/console_state.h"

#include "pc/hardware/adapter.h"

#include <algorithm>
#include <cstring>

namespace console {
namespace {

bool adapter_can(const pc::video::AdapterInfo& a, int mode) {
    using pc::video::DisplayClass;
    switch (mode) {
    case 0: return true;
    case 2: return !monochrome(a) && a.colour_display;
    case 9:
        return a.display_class == DisplayClass::vga ||
               (a.display_class == DisplayClass::ega && a.enhanced_display);
    default: return false;
    }
}

// Mode 0 stores cells straight into text video memory: one pass for a run on one row.
void store_run(ConsoleState& s, int row, int column, const std::uint8_t* bytes, std::size_t n,
               std::uint8_t attribute) {
    auto offset = static_cast<std::uint16_t>(((row - 1) * 80 + column - 1) * 2);
    std::uint8_t* cell =
        pc::video_pointer(s.text_segment, offset, static_cast<std::uint32_t>(2 * n));
    if (!cell) return;
    for (std::size_t i = 0; i < n; ++i) {
        cell[2 * i] = bytes[i];
        cell[2 * i + 1] = attribute;
    }
    pc::note_change();
}

void scroll_window(ConsoleState& s) {
    pc::video::scroll_up(1, window_top - 1, 0, window_bottom - 1, last_column - 1, s.fill_colour);
}

void tab(ConsoleState& s) {
    do put_char(' ');
    while ((s.column - 1) % 8 != 0);
}

bool is_control(std::uint8_t ch) {
    switch (ch) {
    case 7:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 28:
    case 29:
    case 30:
    case 31: return true;
    default: return false;
    }
}

void control(ConsoleState& s, std::uint8_t ch) {
    switch (ch) {
    case 7: beep(); break;
    case 9: tab(s); break;
    case 10:
    case 13: line_break(); break;
    case 11:
        s.row = window_top;
        s.column = 1;
        break;
    case 12: clear_screen(); break;
    case 28:
        if (s.column < last_column) {
            ++s.column;
        } else if (s.row < window_bottom) {
            ++s.row;
            s.column = 1;
        }
        break;
    case 29:
        if (s.column > 1) {
            s.column = std::min(s.column - 1, last_column);
        } else if (s.row > window_top) {
            --s.row;
            s.column = last_column;
        }
        break;
    case 30:
        if (s.row > window_top) --s.row;
        break;
    case 31:
        if (s.row < window_bottom) ++s.row;
        break;
    default: break;
    }
}

// The line-fit rule, the text with its controls, and for print_line the closing line break.
void print_item(const Text& text, bool end_line) {
    ConsoleState& s = state();
    prepare_display();
    if (line_fit_breaks(s.column, text.size())) line_break();
    output(text);
    if (end_line) line_break();
    show_text_cursor();
}

} // namespace

bool monochrome(const pc::video::AdapterInfo& a) {
    using pc::video::DisplayClass;
    return a.display_class == DisplayClass::mda || a.display_class == DisplayClass::hercules ||
           (a.display_class == DisplayClass::ega && !a.colour_display);
}

std::uint8_t text_mode_for(const pc::video::AdapterInfo& a) {
    return monochrome(a) ? pc::mode_text_mono : pc::mode_text_colour;
}

void prepare_display() {
    ConsoleState& s = state();
    if (s.prepared) return;
    s.prepared = true;
    // Only a mode the Console cannot use as its mode 0 is changed.
    if (s.screen_mode == 0 && pc::video::get_mode() != s.display_mode) {
        pc::video::set_mode(s.display_mode);
        s.row = 1;
        s.column = 1;
    }
}

bool line_fit_breaks(int column, std::size_t length) {
    if (length == 0 || column <= 1) return false;
    if (column > last_column) return true; // the pending column: no cell left
    return length > static_cast<std::size_t>(last_column - column + 1);
}

bool line_break() {
    ConsoleState& s = state();
    s.column = 1;
    if (s.row < window_bottom) {
        ++s.row;
        return false;
    }
    // From row 24 the window scrolls; from row 25 (outside it) the cursor comes back to 24.
    s.row = window_bottom;
    scroll_window(s);
    return true;
}

void draw_cell(int row, int column, std::uint8_t ch) {
    ConsoleState& s = state();
    if (s.screen_mode == 0) {
        store_run(s, row, column, &ch, 1, s.char_colour);
        return;
    }
    pc::video::set_cursor(row - 1, column - 1);
    pc::video::write_char(ch, s.char_colour);
}

void toggle_block(int row, int column, std::uint8_t glyph) {
    ConsoleState& s = state();
    if (s.screen_mode == 0) return;
    // Drawn with exclusive-or, so a second draw takes it away again.
    pc::video::set_cursor(row - 1, column - 1);
    pc::video::write_char(glyph, static_cast<std::uint8_t>(s.char_colour | 0x80));
}

void put_char(std::uint8_t ch) {
    ConsoleState& s = state();
    if (s.column > last_column) line_break();
    draw_cell(s.row, s.column, ch);
    ++s.column;
}

void output(std::string_view text) {
    ConsoleState& s = state();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        if (is_control(bytes[i])) {
            control(s, bytes[i++]);
            continue;
        }
        if (s.screen_mode != 0) {
            put_char(bytes[i++]);
            continue;
        }
        // Mode 0: the run of drawn bytes that fits on the cursor's row goes in one store.
        if (s.column > last_column) line_break();
        std::size_t room = static_cast<std::size_t>(last_column - s.column + 1);
        std::size_t n = 0;
        while (n < room && i + n < text.size() && !is_control(bytes[i + n])) ++n;
        store_run(s, s.row, s.column, bytes + i, n, s.char_colour);
        s.column += static_cast<int>(n);
        i += n;
    }
}

void beep() {
    // Sent to DOS as a console character, which sounds the bell.
    pc::video::teletype(7);
}

void show_text_cursor() {
    if (state().screen_mode == 0) hand_cursor_to_bios();
}

void hand_cursor_to_bios() {
    ConsoleState& s = state();
    pc::video::set_cursor(s.row - 1, std::min(s.column, last_column) - 1);
}

void set_screen_mode(float mode, Where where) {
    ConsoleState& s = state();
    long long m = -1;
    if (!whole_number(mode, -32768, 32767, m) || (m != 0 && m != 2 && m != 9))
        raise_error(5, where);
    prepare_display();
    if (m == s.screen_mode) return; // the Console never reads the adapter's mode back
    if (!adapter_can(s.adapter, static_cast<int>(m))) raise_error(5, where);
    std::uint8_t display = m == 0   ? text_mode_for(s.adapter)
                           : m == 2 ? pc::mode_cga_640x200
                                    : pc::mode_ega_640x350;
    // The 400 scan lines an EGA or VGA selects before text mode are the adapter's own
    // business here: its text mode always has 25 rows.
    if (!pc::video::set_mode(display)) raise_error(5, where);
    s.screen_mode = static_cast<int>(m);
    s.display_mode = display;
    s.text_segment = display == pc::mode_text_mono ? 0xB000 : 0xB800;
    s.char_colour = m == 0 ? 0x07 : m == 2 ? 1 : 15;
    s.fill_colour = m == 0 ? 0x07 : 0;
    s.row = 1;
    s.column = 1;
    show_text_cursor();
}

void clear_screen() {
    ConsoleState& s = state();
    prepare_display();
    pc::video::scroll_up(0, window_top - 1, 0, window_bottom - 1, last_column - 1, s.fill_colour);
    if (s.screen_mode == 0) {
        std::uint8_t blanks[last_column];
        std::memset(blanks, ' ', sizeof blanks);
        store_run(s, last_row, 1, blanks, sizeof blanks, s.fill_colour);
    } else {
        pc::video::set_cursor(last_row - 1, 0);
        pc::video::write_char(' ', s.char_colour, last_column);
    }
    s.row = 1;
    s.column = 1;
    show_text_cursor();
}

void move_cursor(float row, float column, Where where) {
    ConsoleState& s = state();
    long long r = 0, c = 0;
    if (!whole_number(row, 1, last_row, r) || !whole_number(column, 1, last_column, c))
        raise_error(5, where);
    prepare_display();
    s.row = static_cast<int>(r);
    s.column = static_cast<int>(c);
    show_text_cursor();
}

void print_line(const Text& text) {
    print_item(text, true);
}

void print_inline(const Text& text) {
    print_item(text, false);
}

void print_number_inline(float number) {
    print_item(number_text_of(number) + " ", false);
}

} // namespace console
