// Typed lines on the screen: the prompt, the editor as the user sees it, "Redo from start",
// "Overflow", the block cursor of the graphics modes, *Break*, and keys and the end of input.
#include "tests/frontend/console_fixture.h"

#include "pc/hardware/font.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using console::Text;
using console_test::beeps;
using console_test::fresh_console;
using console_test::press;
using console_test::screen_row;
using console_test::trimmed_row;
using console_test::type;
namespace scan = pc::keyboard::scan;

TEST(InputNumber, TypedNumberAndTheCursorAfterIt) {
    console::ConsoleState& s = fresh_console();
    console::move_cursor(22, 1);
    type("12\r");
    EXPECT_EQ(console::input_number(), 12.0f);
    EXPECT_EQ(trimmed_row(22), "? 12");
    EXPECT_EQ(s.row * 100 + s.column, 2301);
    type("\r");
    EXPECT_EQ(console::input_number(), 0.0f);
    EXPECT_EQ(trimmed_row(23), "?");
}

TEST(InputNumber, RedoFromStart) {
    for (const char* bad : {"12abc", "1,2"}) {
        SCOPED_TRACE(bad);
        fresh_console();
        console::move_cursor(5, 1);
        type(Text(bad) + "\r7\r");
        EXPECT_EQ(console::input_number(), 7.0f);
        EXPECT_EQ(trimmed_row(5), Text("? ") + bad);
        EXPECT_EQ(trimmed_row(6), "");
        EXPECT_EQ(trimmed_row(7), "Redo from start");
        EXPECT_EQ(trimmed_row(8), "? 7");
    }
}

TEST(InputNumber, OverflowThenRedo) {
    fresh_console();
    console::move_cursor(5, 1);
    type("1E39\r&H1F\r");
    EXPECT_EQ(console::input_number(), 31.0f);
    EXPECT_EQ(trimmed_row(5), "? 1E39");
    EXPECT_EQ(trimmed_row(6), "");
    EXPECT_EQ(trimmed_row(7), "Overflow");
    EXPECT_EQ(trimmed_row(8), "Redo from start");
    EXPECT_EQ(trimmed_row(9), "? &H1F");
}

TEST(InputText, ItemsAndRedo) {
    fresh_console();
    console::move_cursor(22, 45);
    type("  japanese  \r");
    EXPECT_EQ(console::input_text(), "japanese");
    EXPECT_EQ(screen_row(22).substr(44, 14), "?   japanese  ");

    fresh_console();
    console::move_cursor(3, 1);
    type("a,b\r\"a,b\"\r");
    EXPECT_EQ(console::input_text(), "a,b");
    EXPECT_EQ(trimmed_row(3), "? a,b");
    EXPECT_EQ(trimmed_row(5), "Redo from start");
    EXPECT_EQ(trimmed_row(6), "? \"a,b\"");

    type("\r");
    EXPECT_EQ(console::input_text(), "");
}

TEST(InputText, TheEditorShowsTheLineAsEdited) {
    fresh_console();
    console::move_cursor(4, 1);
    type("abd");
    press(scan::left);
    press(scan::insert);
    type("c");
    press(scan::end);
    type("xyz\x1b"
         "fresh");
    press(scan::home);
    press(scan::del);
    type("\r");
    EXPECT_EQ(console::input_text(), "resh");
    // What Esc and Del removed is blanked on the screen too.
    EXPECT_EQ(trimmed_row(4), "? resh");
}

TEST(InputText, TheLongestLineAndItsBeep) {
    fresh_console();
    console::move_cursor(2, 1);
    std::uint32_t before = beeps();
    type(Text(256, 'x') + "\r");
    EXPECT_EQ(console::input_text(), Text(255, 'x'));
    EXPECT_EQ(beeps(), before + 1);
    // "? " and 255 characters wrap over four rows.
    EXPECT_EQ(screen_row(2), "? " + Text(78, 'x'));
    EXPECT_EQ(screen_row(4), Text(80, 'x'));
    EXPECT_EQ(trimmed_row(5), Text(17, 'x'));
    EXPECT_EQ(trimmed_row(6), "");
}

TEST(InputText, KeysWithoutCharacters) {
    fresh_console();
    console::move_cursor(2, 1);
    std::uint32_t before = beeps();
    press(scan::f1);
    press(scan::f12);
    EXPECT_EQ(beeps(), before);
    press(scan::up);
    press(scan::down);
    type("ok\r");
    EXPECT_EQ(console::input_text(), "ok");
    EXPECT_EQ(beeps(), before + 2);
}

TEST(InputText, LineWrappingOnRow24Scrolls) {
    console::ConsoleState& s = fresh_console();
    console::move_cursor(1, 1);
    console::print_inline("top");
    console::move_cursor(24, 70);
    type(Text(20, 'w') + "\r");
    EXPECT_EQ(console::input_text(), Text(20, 'w'));
    EXPECT_EQ(screen_row(22).substr(69), "? " + Text(9, 'w'));
    EXPECT_EQ(trimmed_row(23), Text(11, 'w'));
    EXPECT_EQ(trimmed_row(24), "");
    EXPECT_EQ(s.row * 100 + s.column, 2401);
}

// The prompt is printed text without the rule that moves a whole item to the next row: at
// column 80 its "?" stays there and the blank wraps.
TEST(InputText, PromptAtTheLastColumnWrapsAfterTheQuestionMark) {
    console::ConsoleState& s = fresh_console();
    console::move_cursor(5, 80);
    type("ab\r");
    EXPECT_EQ(console::input_text(), "ab");
    EXPECT_EQ(screen_row(5).substr(79), "?");
    EXPECT_EQ(trimmed_row(6), " ab");
    EXPECT_EQ(s.row * 100 + s.column, 701);
}

// The lit pixels of a cell of mode 10h as glyph rows.
std::vector<std::uint8_t> cell_pixels(int row, int column) {
    pc::render::Image img = pc::render::screen(pc::adapter());
    std::vector<std::uint8_t> rows(14);
    for (int r = 0; r < 14; ++r)
        for (int x = 0; x < 8; ++x)
            if (img.pixels[static_cast<std::size_t>(((row - 1) * 14 + r) * img.width +
                                                    (column - 1) * 8 + x)] != 0)
                rows[static_cast<std::size_t>(r)] |= static_cast<std::uint8_t>(0x80 >> x);
    return rows;
}

std::vector<std::uint8_t> glyph(std::uint8_t ch) {
    const std::uint8_t* g = pc::font::glyph(ch, 14);
    return {g, g + 14};
}

std::vector<std::uint8_t> exclusive_or(std::vector<std::uint8_t> a,
                                       const std::vector<std::uint8_t>& b) {
    for (std::size_t i = 0; i < a.size(); ++i) a[i] ^= b[i];
    return a;
}

// What the cursor cells look like at each key wait.
std::vector<std::vector<std::uint8_t>> seen_at_wait;
int wait_column = 0;

bool watching_key_source(pc::keyboard::Key& key) {
    seen_at_wait.push_back(cell_pixels(22, wait_column));
    seen_at_wait.push_back(cell_pixels(22, wait_column + 1));
    return console_test::scripted_key(key);
}

TEST(InputText, BlockCursorInGraphicsModes) {
    console::ConsoleState& s = fresh_console();
    console::set_screen_mode(9);
    s.key_source = watching_key_source;
    seen_at_wait.clear();
    wait_column = 47;
    console::move_cursor(22, 45);
    type("a");
    press(scan::left);
    press(scan::insert);
    type("\r");
    EXPECT_EQ(console::input_text(), "a");
    ASSERT_EQ(seen_at_wait.size(), 8u);
    const std::vector<std::uint8_t> blank(14, 0);
    // First wait: the overwrite mark on the empty cell 47.
    EXPECT_EQ(seen_at_wait[0], glyph('_'));
    EXPECT_EQ(seen_at_wait[1], blank);
    // After "a": the a stands alone, the mark moved on.
    EXPECT_EQ(seen_at_wait[2], glyph('a'));
    EXPECT_EQ(seen_at_wait[3], glyph('_'));
    // After Left the mark lies over the a, drawn with exclusive-or.
    EXPECT_EQ(seen_at_wait[4], exclusive_or(glyph('a'), glyph('_')));
    EXPECT_EQ(seen_at_wait[5], blank);
    // Insert mode shows another mark.
    EXPECT_EQ(seen_at_wait[6], exclusive_or(glyph('a'), glyph(0xDC)));
    // After Enter no mark is left, and the text layer holds only the line.
    EXPECT_EQ(cell_pixels(22, 47), glyph('a'));
    EXPECT_EQ(cell_pixels(22, 48), blank);
    EXPECT_EQ(trimmed_row(22), Text(44, ' ') + "? a");
}

TEST(InputTextDeath, BreakEndsTheProgram) {
    for (pc::keyboard::Key brk : {pc::keyboard::ctrl_break, pc::keyboard::Key{3, 0x2E}}) {
        fresh_console();
        console::move_cursor(10, 1);
        type("abc");
        console_test::key_script().push_back(brk);
        EXPECT_EXIT(console::input_text(), testing::ExitedWithCode(0), "");
        // "*Break*" follows the typed text; nothing more when the streams are redirected.
        EXPECT_EQ(trimmed_row(10), "? abc*Break*");
        EXPECT_EQ(trimmed_row(11), "");
    }
    // A line that ends in column 80 keeps its last character: the next cell is on the next row.
    fresh_console();
    console::move_cursor(10, 1);
    type(Text(78, 'x'));
    console_test::key_script().push_back(pc::keyboard::ctrl_break);
    EXPECT_EXIT(console::input_text(), testing::ExitedWithCode(0), "");
    EXPECT_EQ(screen_row(10), "? " + Text(78, 'x'));
    EXPECT_EQ(trimmed_row(11), "*Break*");
}

TEST(ErrorReportDeath, HitAnyKeyWhenNotRedirected) {
    console::ConsoleState& s = fresh_console();
    s.redirected = console_test::streams_at_a_terminal;
    console::move_cursor(3, 1);
    type("k");
    EXPECT_EXIT(console::char_text(256), testing::ExitedWithCode(0), "");
    EXPECT_EQ(trimmed_row(4), "Illegal function call in TestBody");
    EXPECT_EQ(trimmed_row(5), "");
    EXPECT_EQ(trimmed_row(6), "Hit any key to return to system");
}

TEST(ErrorReportDeath, ModeChangedAtTheEndIsRestored) {
    fresh_console();
    console::set_screen_mode(9);
    EXPECT_EXIT(console::left_text("abc", -1), testing::ExitedWithCode(0), "");
    EXPECT_EQ(pc::video::get_mode(), pc::mode_text_colour);
    // end_program the same way; an untouched display is left alone.
    fresh_console();
    console::set_screen_mode(2);
    EXPECT_EXIT(console::end_program(), testing::ExitedWithCode(0), "");
    EXPECT_EQ(pc::video::get_mode(), pc::mode_text_colour);
    fresh_console();
    console::move_cursor(1, 1);
    console::print_inline("stays");
    EXPECT_EXIT(console::end_program(), testing::ExitedWithCode(0), "");
    EXPECT_EQ(trimmed_row(1), "stays");
}

TEST(ReadKeyDeath, EndOfInputEndsTheProgram) {
    fresh_console();
    type("a");
    press(scan::f1);
    press(scan::up);
    EXPECT_EQ(console::read_key(), "a");
    EXPECT_EQ(console::read_key(), Text(1, '\0'));
    EXPECT_EQ(console::read_key(), Text(1, '\0'));
    EXPECT_EXIT(console::read_key(), testing::ExitedWithCode(0), "");
}

TEST(TextsDeath, LimitsOfTheTextOperations) {
    fresh_console();
    EXPECT_EQ(console::left_text("abc", 2), "ab");
    EXPECT_EQ(console::left_text("abc", 9), "abc");
    EXPECT_EQ(console::left_text("abc", 0), "");
    EXPECT_EQ(console::right_text("abc", 2), "bc");
    EXPECT_EQ(console::right_text("abc", 1e30f), "abc");
    EXPECT_EQ(console::left_text("abcd", 2.5f), "ab"); // halves to even
    EXPECT_EQ(console::upper_text(Text("japanese 1\x84z")), Text("JAPANESE 1\x84Z"));
    EXPECT_EQ(console::char_text(205), Text(1, static_cast<char>(205)));
    EXPECT_EQ(console::join("ab", "cd"), "abcd");
    EXPECT_EQ(console::join(Text(32766, 'a'), "b").size(), 32767u);
    EXPECT_LT(Text("a"), Text("\x80")); // texts compare as unsigned bytes
    EXPECT_EXIT(console::join(Text(32767, 'a'), "b"), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(console::right_text("abc", -1), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(console::char_text(-1), testing::ExitedWithCode(0), "");
}

} // namespace
