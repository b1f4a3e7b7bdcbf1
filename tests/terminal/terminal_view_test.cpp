// The terminal's screen without a terminal: what a terminal's answers say it can show, how the
// PC's rows and columns are laid into a terminal of another size, the colours at each depth,
// and that a frame carries only what changed.
#include "pc/terminal/terminal_caps.h"
#include "pc/terminal/terminal_graphics.h"
#include "pc/terminal/terminal_text.h"
#include "pc/terminal/terminal_words.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace pc::terminal;

const char* const da1_plain = "\x1b[?1;2c";
const char* const da1_sixel = "\x1b[?63;1;2;4;6;9;15;22c";

TEST(TerminalCaps, WhatTheAnswersSay) {
    struct Case {
        const char* what;
        std::string answers;
        const char *colorterm, *term, *override_;
        Graphics graphics;
        Colours colours;
        bool sync;
    };
    const Case cases[] = {
        {"a multiplexer: device attributes and its name",
         std::string(da1_plain) + "\x1bP>|tmux 3.3a\x1b\\", nullptr, "tmux-256color", nullptr,
         Graphics::symbols, Colours::palette256, false},
        {"sixel in the device attributes", da1_sixel, nullptr, "xterm", nullptr, Graphics::sixel,
         Colours::sixteen, false},
        {"4 as the class of terminal is not sixel", "\x1b[?4;6c", nullptr, "xterm", nullptr,
         Graphics::symbols, Colours::sixteen, false},
        {"kitty's graphics answer wins over sixel", std::string("\x1b_Gi=31;OK\x1b\\") + da1_sixel,
         nullptr, "xterm-kitty", nullptr, Graphics::kitty, Colours::sixteen, false},
        {"a kitty error is no kitty graphics",
         std::string("\x1b_Gi=31;EINVAL:bad\x1b\\") + da1_plain, nullptr, "xterm-kitty", nullptr,
         Graphics::symbols, Colours::sixteen, false},
        {"iTerm2 by its own answer", std::string("\x1bP>|iTerm2 3.4.19\x1b\\") + da1_plain, nullptr,
         "xterm-256color", nullptr, Graphics::iterm, Colours::palette256, false},
        {"a name in TERM alone is no answer", da1_plain, nullptr, "xterm-kitty", nullptr,
         Graphics::symbols, Colours::sixteen, false},
        {"COLORTERM vouches for true colour", da1_plain, "truecolor", "xterm", nullptr,
         Graphics::symbols, Colours::truecolour, false},
        {"24bit too", da1_plain, "24bit", "xterm", nullptr, Graphics::symbols, Colours::truecolour,
         false},
        {"a true colour read back", std::string("\x1bP1$r0;48:2::1:2:3m\x1b\\") + da1_plain,
         nullptr, "xterm", nullptr, Graphics::symbols, Colours::truecolour, false},
        {"a colour read back wrong is not true colour",
         std::string("\x1bP1$r0;48;5;16m\x1b\\") + da1_plain, nullptr, "xterm", nullptr,
         Graphics::symbols, Colours::sixteen, false},
        {"synchronized output set or reset", std::string("\x1b[?2026;2$y") + da1_plain, nullptr,
         "xterm", nullptr, Graphics::symbols, Colours::sixteen, true},
        {"synchronized output unknown", std::string("\x1b[?2026;0$y") + da1_plain, nullptr, "xterm",
         nullptr, Graphics::symbols, Colours::sixteen, false},
        {"the override", da1_plain, nullptr, "xterm", "sixel", Graphics::sixel, Colours::sixteen,
         false},
        {"the override to symbols", std::string("\x1b_Gi=31;OK\x1b\\") + da1_plain, nullptr,
         "xterm", "symbols", Graphics::symbols, Colours::sixteen, false},
        {"an unknown override changes nothing", da1_sixel, nullptr, "xterm", "ascii-art",
         Graphics::sixel, Colours::sixteen, false},
        {"no answer at all", "", nullptr, nullptr, nullptr, Graphics::symbols, Colours::sixteen,
         false},
    };
    for (const Case& c : cases) {
        Caps caps = caps_from(c.answers, c.colorterm, c.term, c.override_);
        EXPECT_EQ(caps.graphics, c.graphics) << c.what;
        EXPECT_EQ(caps.colours, c.colours) << c.what;
        EXPECT_EQ(caps.synchronized, c.sync) << c.what;
    }
    Caps cell = caps_from(std::string("\x1b[6;20;10t") + da1_plain, nullptr, nullptr, nullptr);
    EXPECT_EQ(cell.cell_width, 10);
    EXPECT_EQ(cell.cell_height, 20);
}

// Answers that never end: what came before them still counts, and what follows an
// unterminated control string is still read (the cell size).
TEST(TerminalCaps, AnswersAfterAnEndlessControlStringStillCount) {
    for (const char* lead : {"\x1b_", "\x1bP"}) {
        std::string flood;
        while (flood.size() < 256 * 1024) flood += lead;
        Caps c = caps_from(std::string("\x1b_Gi=31;OK\x1b\\") + flood + "\x1b[6;20;10t" + da1_plain,
                           nullptr, "xterm", nullptr);
        EXPECT_EQ(c.graphics, Graphics::kitty) << lead[1];
        EXPECT_EQ(c.cell_width, 10) << lead[1];
        EXPECT_EQ(c.cell_height, 20) << lead[1];
    }
}

TEST(TerminalCaps, TheWaitEndsWithTheDeviceAttributes) {
    EXPECT_FALSE(answers_complete(""));
    EXPECT_FALSE(answers_complete("\x1b_Gi=31;OK\x1b\\\x1b[?2026;2$y"));
    EXPECT_FALSE(answers_complete("\x1b[?63;1;2"));
    EXPECT_TRUE(answers_complete(std::string("\x1b_Gi=31;OK\x1b\\") + da1_sixel));
    // The queries end with the request for them.
    EXPECT_TRUE(std::string(caps_query).ends_with("\x1b[c"));
}

// A row of the PC's 80 columns laid into `width` terminal columns, as text: each character
// at its place.
std::string laid(const char* text, int width) {
    std::string row(text);
    row.resize(80, ' ');
    const auto* chars = reinterpret_cast<const std::uint8_t*>(row.data());
    std::vector<int> at = place_row(chars, 80, width);
    std::string out(static_cast<std::size_t>(width), ' ');
    for (std::size_t i = 0; i < 80; ++i)
        if (at[i] >= 0) out[static_cast<std::size_t>(at[i])] = row[i];
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

TEST(TerminalLayout, AtTheScreensWidthEveryCharacterKeepsItsColumn) {
    const char* menu =
        "1 MAP  2 LANGUAGE  3 LIST  4 PRIOR #  5 REPEAT #  6 NEXT #  8 SOUND ON   9 QUIT ";
    EXPECT_EQ(laid(menu, 80),
              "1 MAP  2 LANGUAGE  3 LIST  4 PRIOR #  5 REPEAT #  6 NEXT #  8 SOUND ON   9 QUIT");
    EXPECT_EQ(laid("   JAPANESE", 80), "   JAPANESE");
}

TEST(TerminalLayout, NarrowerRowsKeepWordsWholeAndCloseTheGaps) {
    const char* menu =
        "1 MAP  2 LANGUAGE  3 LIST  4 PRIOR #  5 REPEAT #  6 NEXT #  8 SOUND ON   9 QUIT ";
    // Wide gaps shrink to one blank; words and their single blanks stay.
    EXPECT_EQ(laid(menu, 72),
              "1 MAP 2 LANGUAGE 3 LIST 4 PRIOR # 5 REPEAT # 6 NEXT # 8 SOUND ON 9 QUIT");
    // Too narrow for all of it: the end is cut, nothing is overwritten.
    EXPECT_EQ(laid(menu, 20), "1 MAP 2 LANGUAGE 3 L");
    // A run starts where its place scales to, when there is room.
    EXPECT_EQ(laid("                                        X", 40), "                    X");
}

TEST(TerminalLayout, WiderRowsSpreadTheRunsNotTheLetters) {
    EXPECT_EQ(laid("AB      CD", 160), "AB              CD");
    EXPECT_EQ(laid(" 1  Do you speak", 160), "  1     Do you speak");
}

TEST(TerminalLayout, RowsWithTextFindRowsOfTheirOwn) {
    // 30 rows into 24: rows 20 and 21 both scale to row 16; 21 moves down to 17.
    std::vector<bool> text(30, false);
    for (int r : {11, 12, 15, 18, 19, 20, 21, 22}) text[static_cast<std::size_t>(r)] = true;
    std::vector<int> at = place_rows(text, 24);
    std::vector<int> got;
    for (int r : {11, 12, 15, 18, 19, 20, 21, 22}) got.push_back(at[static_cast<std::size_t>(r)]);
    EXPECT_EQ(got, (std::vector<int>{8, 9, 12, 14, 15, 16, 17, 18}));
    // At the bottom the row goes up to the free row above.
    std::vector<bool> bottom = {false, false, true, true, true};
    std::vector<int> b = place_rows(bottom, 2);
    EXPECT_EQ(b[2], 0);
    EXPECT_EQ(b[3], 1);
    EXPECT_EQ(b[4], -1) << "more rows of text than the terminal has: the last one is not shown";
}

TEST(TerminalColours, TheAttributeColoursAtEachDepth) {
    Cell bright_yellow_on_blue{U'A', attribute_colour(14), attribute_colour(1), false};
    EXPECT_EQ(sgr(bright_yellow_on_blue, Colours::sixteen), "0;93;44");
    EXPECT_EQ(sgr(bright_yellow_on_blue, Colours::palette256), "0;38;5;227;48;5;19");
    EXPECT_EQ(sgr(bright_yellow_on_blue, Colours::truecolour), "0;38;2;255;255;85;48;2;0;0;170");
    Cell brown_blinking{U'A', attribute_colour(6), attribute_colour(0), true};
    EXPECT_EQ(sgr(brown_blinking, Colours::sixteen), "0;33;40;5");
    // Grey as the palette's grey ramp, black and white as the cube's ends.
    Cell grey{U' ', attribute_colour(8), attribute_colour(7), false};
    EXPECT_EQ(sgr(grey, Colours::palette256), "0;38;5;240;48;5;248");
    Cell white{U' ', 0xFFFFFF, 0x000000, false};
    EXPECT_EQ(sgr(white, Colours::palette256), "0;38;5;231;48;5;16");
}

Grid blank_grid(int cols, int rows) {
    Grid g;
    g.resize(cols, rows);
    return g;
}

// A picture already of the size asked for comes back as it is; one of another size is
// scaled, nearest pixel by nearest pixel, whichever way it is handed over.
TEST(TerminalPictures, ScaledOnlyWhenTheSizeDiffers) {
    pc::render::Image img;
    img.width = 4;
    img.height = 2;
    img.pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    pc::render::Image copy = img;
    EXPECT_EQ(pc::terminal::scaled(std::move(copy), 4, 2).pixels, img.pixels);
    EXPECT_EQ(pc::terminal::scaled(img, 4, 2).pixels, img.pixels);
    pc::render::Image half = pc::terminal::scaled(pc::render::Image(img), 2, 1);
    EXPECT_EQ(half.width, 2);
    EXPECT_EQ(half.height, 1);
    EXPECT_EQ(half.pixels, (std::vector<std::uint32_t>{1, 3}));
    EXPECT_EQ(pc::terminal::scaled(img, 8, 2).pixels,
              (std::vector<std::uint32_t>{1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8}));
}

TEST(TerminalFrames, OnlyWhatChangedIsSent) {
    Grid before = blank_grid(80, 25), after = before;
    EXPECT_EQ(frame_bytes(before, after, Colours::sixteen), "");

    after.at(3, 10).ch = U'é';
    after.at(3, 11).ch = U'x';
    EXPECT_EQ(frame_bytes(before, after, Colours::sixteen), "\x1b[4;11H\x1b[0;37;40m\xc3\xa9x");

    // The cursor moves where the BIOS has it, with no cell sent.
    Grid moved = before;
    moved.cursor_shown = true;
    moved.cursor_row = 24;
    moved.cursor_col = 0;
    EXPECT_EQ(frame_bytes(before, moved, Colours::sixteen), "\x1b[25;1H\x1b[?25h");
    EXPECT_EQ(frame_bytes(moved, moved, Colours::sixteen), "");
}

TEST(TerminalFrames, ANewSizeRedrawsEverything) {
    Grid none, after = blank_grid(4, 2);
    after.at(1, 3).ch = U'▀';
    std::string bytes = frame_bytes(none, after, Colours::sixteen);
    EXPECT_TRUE(bytes.starts_with("\x1b[0m\x1b[2J")) << bytes;
    EXPECT_NE(bytes.find("\x1b[1;1H\x1b[0;37;40m    \x1b[2;1H   \xe2\x96\x80"), std::string::npos)
        << bytes;
}

// What the terminal writes of a grid's row, blanks at its end dropped.
std::string row_text(const Grid& g, int row) {
    std::string out;
    for (int c = 0; c < g.cols; ++c) {
        const Cell& cell = g.at(row, c);
        if (cell.tail) continue;
        if (cell.text)
            out += g.texts[cell.text - 1];
        else
            append_utf8(out, cell.ch);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

TEST(TerminalWords, CellsAsTheTerminalCountsThem) {
    const struct {
        const char* text;
        std::vector<std::string> clusters;
        int width;
    } cases[] = {
        {"こんにちは。", {"こ", "ん", "に", "ち", "は", "。"}, 12},
        {"Merci.", {"M", "e", "r", "c", "i", "."}, 6},
        // The virama goes with its consonant; a vowel sign that takes a cell has its own.
        {"सुप्रभात", {"सु", "प्", "र", "भ", "ा", "त"}, 6},
        {"\xcc\x81"
         "a",
         {"a"},
         1}, // a mark with nothing before it is left out
    };
    for (const auto& one : cases) {
        std::vector<Cluster> got = clusters_of(one.text);
        std::vector<std::string> texts;
        int width = 0;
        for (const Cluster& c : got) {
            texts.push_back(c.utf8);
            width += c.width;
        }
        EXPECT_EQ(texts, one.clusters) << one.text;
        EXPECT_EQ(width, one.width) << one.text;
    }
}

TEST(TerminalWords, RightToLeftLinesAreWrittenAsTheyAreSeen) {
    // Joined forms, last letter first: "مرحبا." reads from the right, its full stop at the left.
    std::vector<std::vector<Cluster>> lines = visual_lines("مرحبا.", 40);
    ASSERT_EQ(lines.size(), 1u);
    std::string seen;
    for (const Cluster& c : lines[0]) seen += c.utf8;
    EXPECT_EQ(seen, ".\uFE8E\uFE92\uFEA3\uFEAE\uFEE3");
    // Wrapped in reading order first: the first words on the first line.
    lines = visual_lines("abc def ghi", 7);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 7u);
    EXPECT_EQ(lines[1][0].utf8, "g");
    // A word longer than the line is cut.
    lines = visual_lines("ありがとうございます", 8);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), 4u);
}

TEST(TerminalWords, TheWordsAreCentredInTheirRowsAndSentWhole) {
    Grid before = blank_grid(80, 25), after = before;
    for (int c = 0; c < 80; ++c) after.at(2, c).ch = U'▀';
    lay_words({"ja", "日本語", "Nihongo", "Japanese"}, 0, 11, 0, 80, after);
    EXPECT_EQ(row_text(after, 2), "") << "the picture's rows are cleared";
    EXPECT_EQ(row_text(after, 4), std::string(37, ' ') + "日本語");
    EXPECT_EQ(row_text(after, 6), std::string(36, ' ') + "Nihongo");
    EXPECT_EQ(after.at(4, 37).fg, 0xFFFFFFu);
    EXPECT_TRUE(after.at(4, 38).tail);
    // A wide character is written once, and the cursor goes on two cells.
    std::string bytes = frame_bytes(before, after, Colours::sixteen);
    EXPECT_NE(bytes.find("\x1b[5;38H\x1b[0;97;40m日本語"), std::string::npos) << bytes;
    EXPECT_EQ(frame_bytes(after, after, Colours::sixteen), "");
    // Other words in the same cells are sent again; none at all clears them.
    Grid other = before;
    lay_words({"zh", "中文", "Zhongwen", "Chinese"}, 0, 11, 0, 80, other);
    EXPECT_NE(frame_bytes(after, other, Colours::sixteen).find("中文"), std::string::npos);
    EXPECT_NE(frame_bytes(after, before, Colours::sixteen).find("\x1b[5;38H"), std::string::npos);
    // Too few rows: the translation stays, its pronunciation goes.
    Grid small = blank_grid(20, 3);
    lay_words({"ja", "日本語", "Nihongo", ""}, 0, 1, 0, 20, small);
    EXPECT_EQ(row_text(small, 0), std::string(7, ' ') + "日本語");
    EXPECT_EQ(row_text(small, 1), "");
}

} // namespace
