// The Console's screen on the adapter: where printed text lands, the pending column, line
// breaks and scrolling, controls, modes, clearing and the cursor.
#include "tests/frontend/console_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using console::Text;
using console_test::fresh_console;
using console_test::screen_row;
using console_test::text_cell;
using console_test::trimmed_row;

// The alphabet repeats every 26 cells, so text shifted by a cell or a row does not compare equal,
// as a row of one repeated letter would.
Text letters(std::size_t n) {
    Text t;
    for (std::size_t i = 0; i < n; ++i) t += static_cast<char>('A' + i % 26);
    return t;
}

// The 80th character leaves the cursor pending at column 81 instead of moving it on. The line
// break then uses up that pending move, so the text takes one row and no blank row follows.
TEST(ConsoleScreen, EightyCharactersAdvanceOneRow) {
    console::ConsoleState& s = fresh_console();
    console::move_cursor(5, 1);
    console::print_line(letters(80));
    EXPECT_EQ(screen_row(5), letters(80));
    EXPECT_EQ(trimmed_row(6), "");
    // Row and column are checked as one number, row * 100 + column. A column never passes 81, so
    // the two cannot mix: 601 is row 6, column 1.
    EXPECT_EQ(s.row * 100 + s.column, 601);
}

// Scrolling moves rows 1 to 24 up by one and leaves row 25 alone. The first row's text is lost,
// the letters go from row 24 to 23, and the cursor stays on row 24.
TEST(ConsoleScreen, EightyCharactersOnRow24ScrollTheWindowOnly) {
    console::ConsoleState& s = fresh_console();
    console::move_cursor(1, 1);
    console::print_inline("first");
    console::move_cursor(2, 1);
    console::print_inline("second");
    console::move_cursor(25, 1);
    // Printed without a line break, because a break on row 25 would itself scroll the rows above.
    console::print_inline("bottom");
    console::move_cursor(24, 1);
    console::print_line(letters(80));
    EXPECT_EQ(trimmed_row(1), "second");
    EXPECT_EQ(screen_row(23), letters(80));
    EXPECT_EQ(trimmed_row(24), "");
    EXPECT_EQ(trimmed_row(25), "bottom");
    EXPECT_EQ(s.row * 100 + s.column, 2401);
}

TEST(ConsoleScreen, LineBreakOnRow25GoesToRow24AndScrolls) {
    console::ConsoleState& s = fresh_console();
    console::move_cursor(1, 1);
    console::print_inline("first");
    console::move_cursor(25, 1);
    console::print_line("on the last row");
    EXPECT_EQ(trimmed_row(1), "");
    EXPECT_EQ(trimmed_row(25), "on the last row");
    // There is no row 26 to go to, so the break returns to the scrolling rows: the cursor ends on
    // 24, and the text on row 25 is kept.
    EXPECT_EQ(s.row * 100 + s.column, 2401);
}

TEST(ConsoleScreen, ItemThatDoesNotFitStartsOnTheNextRow) {
    console::ConsoleState& s = fresh_console();
    // Three cells are left from column 78: "abc" fits and leaves the column pending.
    console::move_cursor(3, 78);
    console::print_inline("abc");
    // The string counts from 0, so index 77 is column 78.
    EXPECT_EQ(screen_row(3).substr(77), "abc");
    EXPECT_EQ(s.row * 100 + s.column, 381);
    // From column 79 it does not.
    console::move_cursor(5, 79);
    console::print_inline("abc");
    EXPECT_EQ(trimmed_row(5), "");
    EXPECT_EQ(trimmed_row(6), "abc");
    EXPECT_EQ(s.row * 100 + s.column, 604);
    // From column 1 a long item wraps instead.
    console::move_cursor(10, 1);
    console::print_inline(letters(100));
    EXPECT_EQ(screen_row(10), letters(80));
    EXPECT_EQ(trimmed_row(11), letters(100).substr(80));
    // Of 100 letters 80 fill row 10 and 20 go to row 11, which leaves the cursor in column 21.
    EXPECT_EQ(s.row * 100 + s.column, 1121);
}

TEST(ConsoleScreen, PendingColumn81) {
    console::ConsoleState& s = fresh_console();
    console::move_cursor(7, 1);
    console::print_inline(letters(80));
    EXPECT_EQ(s.row * 100 + s.column, 781);
    int row = 0, column = 0;
    // The BIOS counts rows and columns from 0, so row 7, column 80 is read as 6 and 79, together
    // 679.
    pc::video::get_cursor(row, column);
    EXPECT_EQ(row * 100 + column, 679); // the visible cursor stands in column 80
    // The move to the next row happens only now, when there is something to print: one byte at
    // column 81 does not fit.
    console::print_inline("x");
    EXPECT_EQ(trimmed_row(8), "x");
    // An empty item at the pending column changes nothing.
    console::move_cursor(12, 1);
    console::print_inline(letters(80));
    console::print_inline("");
    EXPECT_EQ(s.row * 100 + s.column, 1281);
}

// Each number takes its sign place, its digits and one blank behind. That is 3 cells for 7, 6 for
// 1000 and 14 for 1.234568E+07, so the column goes from 1 to 4, 10 and 24.
TEST(ConsoleScreen, NumbersPrintWithBlanks) {
    console::ConsoleState& s = fresh_console();
    console::move_cursor(2, 1);
    console::print_number_inline(7);
    EXPECT_EQ(s.column, 4);
    console::print_number_inline(1000);
    EXPECT_EQ(s.column, 10);
    console::print_number_inline(12345678);
    EXPECT_EQ(screen_row(2).substr(0, 23), " 7  1000  1.234568E+07 ");
    EXPECT_EQ(s.column, 24);
}

TEST(ConsoleScreen, ZeroBytesAfterANumber) {
    fresh_console();
    // Built by count, since a literal would end at its first zero byte.
    Text zeros(75, '\0');
    console::move_cursor(4, 1);
    console::print_number_inline(7);
    console::print_line(zeros);
    // Character 0 looks blank on the screen but is not the blank, 32. Reading the raw cells tells
    // a printed zero from an untouched cell: 75 of them from column 4 end in column 78.
    for (int c = 4; c <= 78; ++c) EXPECT_EQ(text_cell(4, c), 0) << c;
    EXPECT_EQ(text_cell(4, 79), ' ');
    // After six cells only 74 are left: the record goes to the next row.
    console::move_cursor(8, 1);
    console::print_number_inline(1000);
    console::print_line(zeros);
    EXPECT_EQ(trimmed_row(8), " 1000");
    for (int c = 1; c <= 75; ++c) EXPECT_EQ(text_cell(9, c), 0) << c;
    EXPECT_EQ(text_cell(9, 76), ' ');
}

TEST(ConsoleScreen, ControlCharactersAct) {
    console::ConsoleState& s = fresh_console();
    console::move_cursor(3, 1);
    // The zero is added as a single character because a string literal would be cut off there.
    // Carriage return and line feed each break the line alone, which spreads the text over rows 3,
    // 4 and 5.
    console::print_line(Text("ab\rcd\nef") + '\0' + "\b");
    EXPECT_EQ(trimmed_row(3), "ab");
    EXPECT_EQ(trimmed_row(4), "cd");
    EXPECT_EQ(text_cell(5, 1), 'e');
    EXPECT_EQ(text_cell(5, 3), 0); // glyphs, not controls
    EXPECT_EQ(text_cell(5, 4), 8);
    EXPECT_EQ(s.row * 100 + s.column, 601);

    console::move_cursor(10, 1);
    // Tab stops on the screen are columns 1, 9, 17 and so on: b lands in column 9, and the second
    // tab leads to 17.
    console::print_inline("a\tb\t");
    EXPECT_EQ(screen_row(10).substr(0, 10), "a       b ");
    EXPECT_EQ(s.column, 17);
    console::print_inline("\x0b");
    EXPECT_EQ(s.row * 100 + s.column, 101);

    // Codes 28 to 31 move the cursor right, left, up and down. Right and left carry on into the
    // neighbouring row, but the moves stop at row 1, column 1 and at row 24, column 80, and moving
    // down stops on row 24.
    struct Move {
        int row, column;
        char code;
        int to_row, to_column;
    };
    const Move moves[] = {
        {5, 10, 28, 5, 11}, {5, 80, 28, 6, 1},    {24, 80, 28, 24, 80}, {5, 10, 29, 5, 9},
        {5, 1, 29, 4, 80},  {1, 1, 29, 1, 1},     {5, 10, 30, 4, 10},   {1, 10, 30, 1, 10},
        {5, 10, 31, 6, 10}, {24, 10, 31, 24, 10},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(testing::Message() << int(m.code) << " at " << m.row << "," << m.column);
        console::move_cursor(static_cast<float>(m.row), static_cast<float>(m.column));
        console::print_inline(Text(1, m.code));
        EXPECT_EQ(s.row * 100 + s.column, m.to_row * 100 + m.to_column);
    }

    // The count is taken beforehand and only the difference is checked, so beeps from earlier
    // tests do no harm.
    std::uint32_t before = console_test::beeps();
    console::print_inline("\a");
    EXPECT_EQ(console_test::beeps(), before + 1);

    console::move_cursor(25, 1);
    console::print_inline("gone");
    // A form feed clears row 25 as well, although scrolling leaves that row alone, and brings the
    // cursor home.
    console::print_inline("\x0c");
    EXPECT_EQ(trimmed_row(25), "");
    EXPECT_EQ(trimmed_row(10), "");
    EXPECT_EQ(s.row * 100 + s.column, 101);
}

// A half goes to the even neighbour: 2.5 gives 2 but 3.5 gives 4, and 1.5 and 79.5 give 2 and 80.
TEST(ConsoleScreen, MoveCursorRoundsHalvesToEven) {
    console::ConsoleState& s = fresh_console();
    console::move_cursor(2.5f, 3.5f);
    EXPECT_EQ(s.row * 100 + s.column, 204);
    console::move_cursor(25.4f, 80.4f);
    EXPECT_EQ(s.row * 100 + s.column, 2580);
    console::move_cursor(1.5f, 79.5f);
    EXPECT_EQ(s.row * 100 + s.column, 280);
}

// The range is checked after rounding, so 25.4 is still row 25, while 25.5 becomes 26, 0.5 becomes
// 0 and 80.6 becomes 81, all outside.
TEST(ConsoleScreenDeath, MoveCursorOutsideTheGridIsAnError) {
    struct Place {
        float row, column;
    };
    for (Place p : {Place{0, 1}, Place{26, 1}, Place{1, 0}, Place{1, 81}, Place{0.5f, 1},
                    Place{25.5f, 1}, Place{1, 80.6f}}) {
        SCOPED_TRACE(testing::Message() << p.row << "," << p.column);
        // Each pass needs a fresh screen, or the message of the pass before could satisfy the
        // check.
        fresh_console();
        console::move_cursor(3, 1);
        // The call runs in a child process that ends with code 0. The parent then reads the
        // message from its own view of the screen, so the adapter's memory has to be shared
        // between the two. TestBody is the function GoogleTest makes of a test's body.
        EXPECT_EXIT(console::move_cursor(p.row, p.column), testing::ExitedWithCode(0), "");
        EXPECT_EQ(trimmed_row(4), "Illegal function call in TestBody");
    }
}

TEST(ConsoleScreen, SetModeTwoThenZeroLeavesAClearedTextScreen) {
    console::ConsoleState& s = fresh_console();
    console::move_cursor(6, 6);
    console::print_line("left over");
    // Passing through a graphics mode forces a real mode change on the way back to 0, which clears
    // the text and brings the cursor home.
    console::set_screen_mode(2);
    EXPECT_EQ(pc::video::get_mode(), pc::mode_cga_640x200);
    console::set_screen_mode(0);
    EXPECT_EQ(pc::video::get_mode(), pc::mode_text_colour);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(trimmed_row(r), "") << r;
    EXPECT_EQ(s.row * 100 + s.column, 101);
}

TEST(ConsoleScreen, ModeAlreadySetDoesNothing) {
    fresh_console();
    console::set_screen_mode(9);
    console::move_cursor(3, 1);
    console::print_line("kept");
    console::set_screen_mode(9);
    EXPECT_EQ(trimmed_row(3), "kept");
    // A child left another mode: the Console does not know and draws in it, cell by cell.
    pc::video::set_mode(pc::mode_vga_640x480);
    console::set_screen_mode(9);
    EXPECT_EQ(pc::video::get_mode(), pc::mode_vga_640x480);
    console::move_cursor(16, 1);
    console::print_line("over the picture");
    EXPECT_EQ(trimmed_row(16), "over the picture");
}

TEST(ConsoleScreen, MonochromeAdapterUsesMode7AtB000) {
    fresh_console(pc::Card::herc);
    console::move_cursor(2, 3);
    console::print_inline("mono");
    EXPECT_EQ(pc::video::get_mode(), pc::mode_text_mono);
    // Monochrome text memory lies at segment B000, so the cell is read from there.
    EXPECT_EQ(text_cell(2, 3, 0xB000), 'm');
    EXPECT_EQ(trimmed_row(2), "  mono");
}

TEST(ConsoleScreenDeath, ModesTheAdapterLacks) {
    struct Lack {
        pc::Card card;
        float mode;
    };
    // Mode 3 is refused even on a VGA, while 9 and 2 depend on the card.
    for (Lack l : {Lack{pc::Card::cga, 9}, Lack{pc::Card::mcga, 9}, Lack{pc::Card::herc, 2},
                   Lack{pc::Card::egamono, 9}, Lack{pc::Card::vga, 3}}) {
        SCOPED_TRACE(pc::card_name(l.card));
        fresh_console(l.card);
        console::move_cursor(1, 1);
        EXPECT_EXIT(console::set_screen_mode(l.mode), testing::ExitedWithCode(0), "");
        EXPECT_EQ(trimmed_row(2), "Illegal function call in TestBody");
    }
    // Where the adapter has it, the mode is set.
    fresh_console(pc::Card::cga);
    console::set_screen_mode(2);
    EXPECT_EQ(pc::video::get_mode(), pc::mode_cga_640x200);
}

TEST(ConsoleScreen, GraphicsModesDrawThroughTheBios) {
    fresh_console();
    console::set_screen_mode(9);
    console::move_cursor(16, 1);
    console::print_line("phrase");
    EXPECT_EQ(trimmed_row(16), "phrase");
    // The glyph is drawn in colour 15: its cell is lit.
    pc::render::Image img = pc::render::screen(pc::adapter());
    int lit = 0;
    for (int y = 15 * 14; y < 16 * 14; ++y)
        for (int x = 0; x < 8; ++x)
            lit += img.pixels[static_cast<std::size_t>(y * img.width + x)] != 0;
    EXPECT_GT(lit, 0);
}

// Lit pixels on graphics lines [from, to) of the shown screen.
int lit_pixels(int from, int to) {
    pc::render::Image img = pc::render::screen(pc::adapter());
    int lit = 0;
    for (int y = from; y < to; ++y)
        for (int x = 0; x < img.width; ++x)
            lit += img.pixels[static_cast<std::size_t>(y * img.width + x)] != 0;
    return lit;
}

TEST(ConsoleScreen, ClearingAPictureLeftByAChild) {
    console::ConsoleState& s = fresh_console();
    console::set_screen_mode(9);
    // A picture in 640 x 480 that the Console does not know about.
    pc::video::set_mode(pc::mode_vga_640x480);
    // One bit per pixel makes 640 / 8 = 80 bytes a line, so this fills the 480 lines completely.
    std::memset(pc::video_pointer(0xA000, 0, 480 * 80), 0xFF, 480 * 80);
    pc::note_change();
    console::move_cursor(10, 10);
    console::clear_screen();
    // Rows 1 to 25 of the 8 x 16 cells are blank; the lowest 80 lines stay.
    EXPECT_EQ(lit_pixels(0, 400), 0);
    EXPECT_EQ(lit_pixels(400, 480), 80 * 640);
    EXPECT_EQ(s.row * 100 + s.column, 101);
}

TEST(ConsoleScreen, ClearScreenBlanksAll25Rows) {
    fresh_console();
    for (int r = 1; r <= 25; ++r) {
        console::move_cursor(static_cast<float>(r), 1);
        // No line break is printed, since on rows 24 and 25 it would scroll the rows already
        // filled.
        console::print_inline("row");
    }
    console::clear_screen();
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(trimmed_row(r), "") << r;
    // A text row is 80 cells of two bytes, character and attribute, so row 25 starts at 24 * 160.
    // Attribute 7, light grey on black, must be put back too, or later text could appear in other
    // colours.
    const std::uint8_t* cell = pc::video_pointer(0xB800, 24 * 160, 2);
    EXPECT_EQ(cell[1], 0x07);
}

} // namespace
