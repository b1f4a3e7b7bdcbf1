/*
 * Checks two parts of the viewer by calling them directly: build_screen_layout, which turns a
 * graphics driver number into a segment, sizes and a table of line offsets, and
 * parse_command_line, which turns argv into a file name and a tag flag. Both write into a
 * ViewerState, and each case gets a fresh one, so nothing carries over from the case before.
 */
#include "tests/viewer/support.h"
#include "viewer/display.h"
#include "viewer/driver.h"

#include <gtest/gtest.h>

namespace {

TEST(ScreenLayout, TheFourLayouts) {
    struct Case {
        int driver;
        std::uint16_t segment, bytes_per_line, width, height;
        std::vector<std::pair<int, std::uint16_t>> starts; // line, offset
    } cases[] = {
        {1, 0xB800, 80, 640, 200, {{0, 0}, {1, 8192}, {2, 80}, {199, 8192 + 80 * 99}}},
        {2, 0xA000, 80, 640, 480, {{0, 0}, {1, 80}, {479, 80 * 479}}},
        {3, 0xA000, 80, 640, 350, {{0, 0}, {349, 80 * 349}}},
        {7, 0xB000, 90, 720, 348, {{0, 0}, {1, 8192}, {4, 90}, {347, 3 * 8192 + 90 * 86}}},
    };
    for (const Case& c : cases) {
        ViewerState v;
        ASSERT_EQ(build_screen_layout(v, c.driver), 0);
        const ScreenLayout& l = v.layout;
        EXPECT_EQ(l.video_segment, c.segment);
        EXPECT_EQ(l.bytes_per_line, c.bytes_per_line);
        EXPECT_EQ(l.screen_width, c.width);
        EXPECT_EQ(l.screen_height, c.height);
        for (auto [line, offset] : c.starts) EXPECT_EQ(l.line_start[line], offset) << c.driver;
        EXPECT_EQ(l.line_start[c.height], 0) << "no entry behind the last line";
    }
}

TEST(ScreenLayout, OtherDriversHaveNone) {
    for (int driver : {-2, 0, 4, 5, 6, 8, 9, 10, 11}) {
        ViewerState v;
        EXPECT_EQ(build_screen_layout(v, driver), -1) << driver;
        EXPECT_EQ(v.layout.screen_height, 0) << driver;
        EXPECT_EQ(v.layout.video_segment, 0) << driver;
    }
}

TEST(CommandLine, TheTable) {
    struct Case {
        std::vector<const char*> args; // after the program's name
        bool ok;
        std::string file_name;
        std::uint16_t show_tags;
    } cases[] = {
        {{}, false, "", 0},
        {{"a.gtd"}, true, "a.gtd", 0},
        {{"a.gtd", "b.gtd"}, true, "b.gtd", 0},
        {{"-v", "a.gtd"}, true, "a.gtd", 1},
        {{"a.gtd", "-V"}, true, "a.gtd", 1},
        {{"-verbose"}, true, "", 1},
        {{"-mc", "a.gtd", "-mm", "-mv", "-"}, true, "a.gtd", 0},
        {{"a.gtd", "-?"}, false, "a.gtd", 0},
        {{"-?", "-v"}, false, "", 0},
        {{"-?huh"}, false, "", 0},
    };
    for (const Case& c : cases) {
        vtest::Capture cap;
        ViewerState v;
        v.out = cap.stream;
        // A name set beforehand shows that the parser clears it: the cases without a name expect
        // an empty one.
        v.file_name = "left over";
        std::vector<const char*> argv{"ridireri"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(parse_command_line(v, static_cast<int>(argv.size()), argv.data()), c.ok);
        EXPECT_EQ(v.file_name, c.file_name);
        EXPECT_EQ(v.show_tags, c.show_tags);
        const std::string out = cap.text();
        // Eighteen characters are two newlines and "Command Line: GL", enough to recognise the
        // usage text.
        if (c.ok)
            EXPECT_EQ(out, "");
        else
            EXPECT_EQ(out.substr(0, 18), "\n\nCommand Line: GL");
    }
}

} // namespace
