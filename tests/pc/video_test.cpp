// BIOS video services: characters in every mode land in their cells, scrolling moves whole
// cell rows and leaves the lines below the grid, teletype, cards that lack a mode.
#include "pc/bios/video.h"
#include "pc/hardware/font.h"
#include "pc/hardware/modes.h"
#include "pc/monitor/render.h"
#include "tests/pc/adapter_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

using pc_test::test_adapter;

// The adapter is rendered afresh on each call, so the line shows what has been drawn so far. Rows
// count from 0: the loop reads row + 1 lines and keeps the last.
std::string text_line(int row) {
    std::istringstream in(pc::render::text(pc::adapter()));
    std::string line;
    for (int i = 0; i <= row; ++i) std::getline(in, line);
    return line;
}

// The lit pixels of one cell, as glyph rows.
std::vector<std::uint8_t> cell_pixels(int row, int col, int cell_h) {
    pc::render::Image img = pc::render::screen(pc::adapter());
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(cell_h));
    for (int r = 0; r < cell_h; ++r)
        for (int x = 0; x < 8; ++x)
            if (img.pixels[static_cast<std::size_t>(row * cell_h + r) * img.width + col * 8 + x] ==
                0xFFFFFF)
                rows[r] |= static_cast<std::uint8_t>(0x80 >> x);
    return rows;
}

struct CellCase {
    std::uint8_t mode;
    int cell_h;
    // Has to come out as pure white in its mode, or cell_pixels sees nothing: 1 in the two-colour
    // modes, 15 in the sixteen-colour one.
    std::uint8_t colour;
};

TEST(BiosVideo, CharacterLandsInItsCellInEveryMode) {
    test_adapter();
    for (CellCase c : {CellCase{0x06, 8, 1}, CellCase{0x10, 14, 15}, CellCase{0x11, 16, 1}}) {
        SCOPED_TRACE(c.mode);
        ASSERT_TRUE(pc::video::set_mode(c.mode));
        pc::video::set_cursor(2, 3);
        pc::video::write_char('A', c.colour);
        EXPECT_EQ(text_line(2).substr(3, 1), "A");
        const std::uint8_t* glyph = pc::font::glyph('A', c.cell_h);
        // A glyph is one byte a line, so cell_h bytes from its start are the whole character.
        EXPECT_EQ(cell_pixels(2, 3, c.cell_h), std::vector<std::uint8_t>(glyph, glyph + c.cell_h));
        // The neighbouring cells stay dark; the cursor did not move.
        EXPECT_EQ(cell_pixels(2, 4, c.cell_h), std::vector<std::uint8_t>(c.cell_h, 0));
        EXPECT_EQ(cell_pixels(3, 3, c.cell_h), std::vector<std::uint8_t>(c.cell_h, 0));
        int row, col;
        pc::video::get_cursor(row, col);
        // Both coordinates in one number: row 2, column 3 gives 203. Columns stay below 100, so no
        // other position gives the same value.
        EXPECT_EQ(row * 100 + col, 203);
    }
}

TEST(BiosVideo, TextModeStoresCharacterAndAttribute) {
    test_adapter();
    ASSERT_TRUE(pc::video::set_mode(0x03));
    pc::video::set_cursor(24, 79);
    pc::video::write_char('Z', 0x1E);
    // The last cell of the 80 by 25 page: cell 1999, two bytes each, so offset 3998 with the
    // character and 3999 with its attribute.
    const std::uint8_t* cell = pc::video_pointer(0xB800, (24 * 80 + 79) * 2, 2);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell[0], 'Z');
    EXPECT_EQ(cell[1], 0x1E);
    EXPECT_EQ(text_line(24).back(), 'Z');
}

TEST(BiosVideo, CgaLinesInterleaveInTwoBanks) {
    test_adapter();
    ASSERT_TRUE(pc::video::set_mode(0x06));
    pc::video::set_cursor(0, 0);
    pc::video::write_char(0xDB, 1); // a full block lights all 8 lines of the cell
    const std::uint8_t* even = pc::video_pointer(0xB800, 0, 1);
    const std::uint8_t* odd = pc::video_pointer(0xB800, 0x2000, 1);
    const std::uint8_t* line2 = pc::video_pointer(0xB800, 80, 1);
    EXPECT_EQ(*even, pc::font::glyph(0xDB, 8)[0]);
    EXPECT_EQ(*odd, pc::font::glyph(0xDB, 8)[1]);
    EXPECT_EQ(*line2, pc::font::glyph(0xDB, 8)[2]);
}

TEST(BiosVideo, ExclusiveOrDrawingUndoesItself) {
    test_adapter();
    ASSERT_TRUE(pc::video::set_mode(0x10));
    pc::video::set_cursor(5, 5);
    pc::video::write_char('Q', 15);
    auto before = cell_pixels(5, 5, 14);
    // Bit 7 of the colour asks for exclusive-or, here with colour 15. The full block turns each 15
    // of the letter into 0 and each 0 around it into 15; drawing it again turns them back.
    pc::video::write_char(0xDB, 0x8F);
    EXPECT_NE(cell_pixels(5, 5, 14), before);
    EXPECT_EQ(text_line(5)[5], 'Q'); // a mark drawn over a cell is no character of it
    pc::video::write_char(0xDB, 0x8F);
    EXPECT_EQ(cell_pixels(5, 5, 14), before);
}

TEST(BiosVideo, ScrollInVgaModeLeavesTheLinesBelowTheWindow) {
    test_adapter();
    ASSERT_TRUE(pc::video::set_mode(0x11));
    std::uint8_t* mem = pc::video_pointer(0xA000, 0, 80 * 480);
    struct Case {
        int bottom_row;
        int first_kept_line;
    };
    // Cells are 16 lines high, so a window ending at row 23 covers 24 * 16 = 384 lines, and one
    // ending at row 24 covers 400.
    for (Case c : {Case{23, 384}, Case{24, 400}}) {
        std::memset(mem, 0xA5, 80 * 480);
        // A count of 0 blanks the whole window instead of moving it. The 0xA5 filled in before
        // tells untouched lines from blanked ones.
        pc::video::scroll_up(0, 0, 0, c.bottom_row, 79, 0);
        for (int y = 0; y < 480; ++y)
            ASSERT_EQ(mem[y * 80 + 17], y < c.first_kept_line ? 0x00 : 0xA5) << "line " << y;
    }
}

TEST(BiosVideo, ScrollMovesCellRowsUpWithTheirText) {
    test_adapter();
    for (std::uint8_t mode : {std::uint8_t{0x03}, std::uint8_t{0x10}}) {
        ASSERT_TRUE(pc::video::set_mode(mode));
        pc::video::set_cursor(4, 10);
        pc::video::write_char('x', 15);
        // The last argument fills the freed row: an attribute in text mode, a pixel colour in
        // graphics mode.
        pc::video::scroll_up(1, 0, 0, 23, 79, mode == 0x03 ? 0x07 : 0);
        EXPECT_EQ(text_line(3)[10], 'x');
        EXPECT_EQ(text_line(4)[10], ' ');
    }
}

TEST(BiosVideo, TeletypeActsOnControlsWrapsAndScrolls) {
    test_adapter();
    ASSERT_TRUE(pc::video::set_mode(0x03));
    // After "abc" the backspace returns to column 2, where X replaces c. CR goes to column 0,
    // where Y replaces a, and LF then moves down from column 1, so z lands there.
    for (char c : std::string("abc\bX\rY\nz")) pc::video::teletype(static_cast<std::uint8_t>(c));
    EXPECT_EQ(text_line(0).substr(0, 3), "YbX");
    EXPECT_EQ(text_line(1).substr(0, 2), " z"); // LF keeps the column
    // Wrap at column 80 and scroll at the foot of the screen.
    pc::video::set_cursor(24, 78);
    // 1 and 2 fill columns 78 and 79 of the bottom row and 3 wraps. The scroll this causes lifts
    // every row by one, which is why " z" is now in row 0.
    for (char c : std::string("123")) pc::video::teletype(static_cast<std::uint8_t>(c));
    EXPECT_EQ(text_line(23).substr(78), "12");
    EXPECT_EQ(text_line(24).substr(0, 1), "3");
    EXPECT_EQ(text_line(0).substr(0, 2), " z");
    std::uint32_t beeps = pc::adapter().beeps;
    pc::video::teletype(7);
    EXPECT_EQ(pc::adapter().beeps, beeps + 1);
}

TEST(BiosVideo, CardRefusesModesItLacks) {
    struct Case {
        pc::Card card;
        std::uint8_t mode;
        bool accepted;
    };
    const Case cases[] = {
        {pc::Card::cga, 0x10, false}, {pc::Card::cga, 0x06, true},   {pc::Card::ega, 0x11, false},
        {pc::Card::ega, 0x10, true},  {pc::Card::mcga, 0x10, false}, {pc::Card::herc, 0x03, false},
        {pc::Card::herc, 0x07, true}, {pc::Card::vga, 0x11, true},
    };
    for (const Case& c : cases) {
        test_adapter(pc::Card::vga);
        // Gives each case a known mode to start from, set on a card that has it. A refused request
        // must leave this mode in force, even on a card that would refuse it too.
        ASSERT_TRUE(pc::video::set_mode(0x03));
        test_adapter(c.card);
        EXPECT_EQ(pc::video::set_mode(c.mode), c.accepted) << pc::card_name(c.card);
        EXPECT_EQ(pc::video::get_mode(), c.accepted ? c.mode : 0x03);
    }
    test_adapter(pc::Card::vga);
}

TEST(BiosVideo, DetectionDataFollowsTheCard) {
    test_adapter(pc::Card::ega64);
    pc::video::AdapterInfo info = pc::video::detect();
    EXPECT_EQ(info.display_class, pc::video::DisplayClass::ega);
    EXPECT_TRUE(info.enhanced_display);
    EXPECT_EQ(info.memory_kb, 64);
    test_adapter(pc::Card::egamono);
    EXPECT_FALSE(pc::video::detect().colour_display);
    test_adapter(pc::Card::vga);
    EXPECT_EQ(pc::video::detect().display_class, pc::video::DisplayClass::vga);
}

} // namespace
