// The journal's screens: each number has its .txt and .png, the PNG decodes to the screen as
// rendered in every kind of mode (the journal's writer giving the very bytes of a picture of
// the rendered screen), and a screen unchanged since the last one is the same files.
#include "pc/bios/video.h"
#include "pc/monitor/journal.h"
#include "pc/monitor/png.h"
#include "pc/monitor/render.h"
#include "tests/pc/adapter_fixture.h"
#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace {

using pc_test::test_adapter;
using test_support::ScratchDir;

using test_support::read_file;

// The pixels of a PNG file as 0xRRGGBB, through libpng's own reader; empty when it fails.
pc::render::Image decoded(const std::string& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    pc::render::Image img;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return img;
    png.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) return img;
    img.width = static_cast<int>(png.width);
    img.height = static_cast<int>(png.height);
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        img.pixels.push_back(
            static_cast<std::uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]));
    return img;
}

void expect_same_image(const pc::render::Image& got, const pc::render::Image& want,
                       const std::string& what) {
    EXPECT_EQ(got.width, want.width) << what;
    EXPECT_EQ(got.height, want.height) << what;
    EXPECT_TRUE(got.pixels == want.pixels) << what;
}

void expect_same_bytes(const std::string& got, const std::string& want, const std::string& what) {
    const std::string a = read_file(got), b = read_file(want);
    EXPECT_FALSE(a.empty()) << what;
    EXPECT_TRUE(a == b) << what << ": the journal's file differs from the picture's";
}

TEST(JournalPng, DecodesToTheScreenInEveryKindOfMode) {
    ScratchDir dir;
    struct Case {
        const char* what;
        pc::Card card;
        std::uint8_t mode;
        bool hercules_graphics;
    } cases[] = {{"colour text", pc::Card::vga, pc::mode_text_colour, false},
                 {"640 x 480, two colours", pc::Card::vga, pc::mode_vga_640x480, false},
                 {"640 x 350", pc::Card::vga, pc::mode_ega_640x350, false},
                 {"640 x 200, two banks", pc::Card::vga, pc::mode_cga_640x200, false},
                 {"mono text", pc::Card::herc, pc::mode_text_mono, false},
                 {"720 x 348, four banks", pc::Card::herc, pc::mode_text_mono, true}};
    for (const Case& c : cases) {
        pc::AdapterFile& a = test_adapter(c.card);
        ASSERT_TRUE(pc::video::set_mode(c.mode)) << c.what;
        a.hercules_graphics = c.hercules_graphics ? 1 : 0;
        // Characters in all sixteen colours on the eight backgrounds, or bytes of a pattern.
        for (int i = 0; i < 128; ++i) {
            pc::video::set_cursor(i / 40, i % 40 * 2);
            pc::video::write_char(static_cast<std::uint8_t>('A' + i % 26),
                                  static_cast<std::uint8_t>(i), 2);
        }
        for (std::uint32_t i = 0; i < 8000; ++i)
            a.memory[i * 3] = static_cast<std::uint8_t>(i * 37);
        // and over the four banks of the Hercules pages at B000h
        for (std::uint32_t i = 0; i < 8000; ++i)
            a.memory[0x10000 + i * 4] = static_cast<std::uint8_t>(i * 53);
        pc::note_change();
        const pc::render::Image screen = pc::render::screen(a);
        std::string error;
        ASSERT_TRUE(pc::render::write_png(dir.path() + "/s.png", screen, error)) << error;
        expect_same_image(decoded(dir.path() + "/s.png"), screen, c.what);
        // The journal's writer, a row at a time from the adapter.
        ASSERT_TRUE(pc::render::write_screen_png(dir.path() + "/j.png", a, error)) << error;
        expect_same_image(decoded(dir.path() + "/j.png"), screen,
                          std::string(c.what) + ", journal");
        expect_same_bytes(dir.path() + "/j.png", dir.path() + "/s.png", c.what);
    }
    // Graphics screens of one colour, and white met first (the palette's first entry).
    struct GraphicsCase {
        const char* what;
        std::uint8_t mode;
        std::uint8_t first, rest;
    } graphics_cases[] = {{"640 x 480 cleared", pc::mode_vga_640x480, 0x00, 0x00},
                          {"640 x 480 all white", pc::mode_vga_640x480, 0xFF, 0xFF},
                          {"640 x 350, white first", pc::mode_ega_640x350, 0x80, 0x00},
                          {"640 x 200, white but one", pc::mode_cga_640x200, 0xFE, 0xFF}};
    for (const GraphicsCase& c : graphics_cases) {
        pc::AdapterFile& a = test_adapter();
        ASSERT_TRUE(pc::video::set_mode(c.mode)) << c.what;
        std::memset(a.memory, c.rest, pc::video_memory_size);
        a.memory[c.mode == pc::mode_cga_640x200 ? 0x18000 : 0] = c.first;
        pc::note_change();
        const pc::render::Image screen = pc::render::screen(a);
        std::string error;
        ASSERT_TRUE(pc::render::write_png(dir.path() + "/s.png", screen, error)) << error;
        ASSERT_TRUE(pc::render::write_screen_png(dir.path() + "/j.png", a, error)) << error;
        expect_same_image(decoded(dir.path() + "/j.png"), screen, c.what);
        expect_same_bytes(dir.path() + "/j.png", dir.path() + "/s.png", c.what);
    }
    // Text in two colours, in one (a cleared screen), in three and in five; starting with a
    // background pixel, or with a foreground one (a full block in the first cell).
    struct TextCase {
        const char* what;
        std::uint8_t first, second, first_char;
    } text_cases[] = {{"text in two colours", 0x1E, 0x1E, 0},
                      {"text in white on black and black on white", 0x07, 0x70, 0},
                      {"text in one colour", 0x11, 0x11, 0},
                      {"text in three colours", 0x1E, 0x1F, 0},
                      {"text in three colours, foreground first", 0x1E, 0x1F, 0xDB},
                      {"text in two colours, foreground first", 0x1E, 0x1E, 0xDB},
                      {"text in five colours, foreground first", 0x1E, 0x2C, 0xDB}};
    for (const TextCase& c : text_cases) {
        pc::AdapterFile& a = test_adapter();
        ASSERT_TRUE(pc::video::set_mode(pc::mode_text_colour)) << c.what;
        for (int i = 0; i < 80 * 25; ++i) {
            pc::video::set_cursor(i / 80, i % 80);
            pc::video::write_char(static_cast<std::uint8_t>(i == 0 ? c.first_char : i * 7),
                                  i % 3 ? c.first : c.second);
        }
        pc::note_change();
        const pc::render::Image screen = pc::render::screen(a);
        std::string error;
        ASSERT_TRUE(pc::render::write_screen_png(dir.path() + "/t.png", a, error)) << error;
        expect_same_image(decoded(dir.path() + "/t.png"), screen, c.what);
        ASSERT_TRUE(pc::render::write_png(dir.path() + "/s.png", screen, error)) << error;
        expect_same_bytes(dir.path() + "/t.png", dir.path() + "/s.png", c.what);
    }
    // More colours than a palette holds: every pixel its own.
    pc::render::Image many;
    many.width = 64;
    many.height = 32;
    for (std::uint32_t i = 0; i < 64 * 32; ++i) many.pixels.push_back(i * 0x010203u & 0xFFFFFFu);
    std::string error;
    ASSERT_TRUE(pc::render::write_png(dir.path() + "/many.png", many, error)) << error;
    expect_same_image(decoded(dir.path() + "/many.png"), many, "2048 colours");
}

TEST(JournalScreens, AnUnchangedScreenIsTheSameFilesAndAChangedOneIsNew) {
    ScratchDir dir;
    pc::AdapterFile& a = test_adapter();
    ASSERT_TRUE(pc::video::set_mode(pc::mode_ega_640x350));
    const std::string journal = dir.path() + "/journal";
    setenv("PCSCREEN_JOURNAL", journal.c_str(), 1);
    pc::journal::set_png_writer(pc::render::write_screen_png);
    a.journal_sequence = 0;
    auto path = [&](int n, const char* ext) {
        char name[16];
        std::snprintf(name, sizeof name, "/%06d.", n);
        return journal + name + ext;
    };
    auto inode = [](const std::string& p) {
        struct stat st {};
        return stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
    };

    pc::video::set_cursor(0, 0);
    pc::video::teletype('A');
    pc::journal::save_screen();
    pc::journal::save_screen(); // nothing changed
    pc::video::set_cursor(0, 0);
    pc::video::teletype('A'); // drawn again: a change, but the same screen
    pc::journal::save_screen();
    pc::video::teletype('B');
    pc::journal::save_screen();
    for (int n = 1; n <= 4; ++n)
        for (const char* ext : {"txt", "png"})
            ASSERT_NE(inode(path(n, ext)), 0u) << path(n, ext) << " is missing";
    for (const char* ext : {"txt", "png"}) {
        EXPECT_TRUE(read_file(path(2, ext)) == read_file(path(1, ext))) << ext;
        EXPECT_TRUE(read_file(path(3, ext)) == read_file(path(1, ext))) << ext;
        EXPECT_TRUE(read_file(path(4, ext)) != read_file(path(1, ext))) << ext;
    }
    EXPECT_EQ(read_file(path(4, "txt")).substr(0, 2), "AB");
    expect_same_image(decoded(path(4, "png")), pc::render::screen(a), "screen 4");

    // A fresh adapter numbers from 1 again in the same directory: a new screen 1 leaves the
    // screens that shared its files as they were.
    const std::string old_png = read_file(path(2, "png"));
    a.journal_sequence = 0;
    pc::video::teletype('C');
    pc::journal::save_screen();
    EXPECT_EQ(read_file(path(1, "txt")).substr(0, 3), "ABC");
    EXPECT_EQ(read_file(path(2, "txt")).substr(0, 2), "A ");
    EXPECT_TRUE(read_file(path(2, "png")) == old_png) << "screen 2's picture changed";
    unsetenv("PCSCREEN_JOURNAL");
}

} // namespace
