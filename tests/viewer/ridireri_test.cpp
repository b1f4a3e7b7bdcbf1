// ridireri run as a program: its command line, messages and exit status, and the picture it
// leaves in video memory on each adapter.
#include "tests/support/files.h"
#include "tests/viewer/program.h"
#include "tests/viewer/tiff_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace tiffw;
using vtest::Scratch;

namespace {

// Compared with the whole output of a run, so every character counts, including the missing
// newline at the end.
const std::string usage = "\n\nCommand Line: GLIMRAST filename [-v] [-m&] [-?]"
                          "\n\twhere: -v = display TIFF tag data"
                          "\n\twhere: -mc = type of display is cga"
                          "\n\t       -mm = type of display is monochrome"
                          "\n\t       -mv = type of display is vga"
                          "\n\t       -? = display this screen";

// One bit a pixel, rounded up to whole bytes: 16 pixels take 2 bytes, 17 take 3. The sum is made
// as an int, so a width of 65535 does not wrap and gives 8192.
std::uint16_t bytes_for(std::uint16_t width) {
    return static_cast<std::uint16_t>((width + 7) / 8);
}

// A picture stored as it is shown (black is zero), so video memory holds the file's bytes.
Bytes picture(std::uint16_t width, std::uint16_t length, std::uint32_t rows_per_strip = 0) {
    Layout layout;
    layout.photometric = 1;
    // With 0 the picture is a single strip: the tag dump below expects RowsPerStrip 480 for a
    // picture of 480 rows.
    layout.rows_per_strip = rows_per_strip;
    return picture_file(width, length, numbered_rows(length, bytes_for(width)), layout);
}

// Makes the same numbered rows that picture() stores and cuts the first n bytes out of one of
// them. n must not be more than the bytes of a row, or the slice runs on into the next row and,
// for the last one, past the end.
std::string row_bytes(std::uint16_t width, std::uint16_t length, int row, std::size_t n) {
    const std::size_t bpr = (width + 7) / 8;
    const Bytes rows = numbered_rows(length, static_cast<std::uint16_t>(bpr));
    return std::string(rows.begin() + static_cast<long>(row * bpr),
                       rows.begin() + static_cast<long>(row * bpr + n));
}

TEST(CommandLine, UsageAndOpeningFailures) {
    Scratch s;
    s.write("a.gtd", picture(16, 2));
    // Status 1 goes with the usage text, 2 with a file that cannot be opened. A -? brings the
    // usage text even when a file name comes before or after it. With -v alone the name is empty,
    // so nothing stands before the full stop; a directory fails like a missing file, and "." gives
    // two dots.
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int status;
    } cases[] = {
        {{}, usage, 1},
        {{"-?"}, usage, 1},
        {{"a.gtd", "-?"}, usage, 1},
        {{"-?x", "a.gtd"}, usage, 1},
        {{"-v"}, "Error opening .\n", 2},
        {{"NOPE.gtd"}, "Error opening NOPE.gtd.\n", 2},
        {{"a.gtd", ".\\JAP\\12JAP.gtd"}, "Error opening .\\JAP\\12JAP.gtd.\n", 2},
        {{"."}, "Error opening ..\n", 2},
    };
    for (const Case& c : cases) {
        const vtest::Ran r = s.ridireri(c.args);
        EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.args);
        EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.args);
    }
    // One look after the loop covers all the runs, since the mode stays in the adapter file when a
    // program ends. 0x03 is the text mode of 80 x 25.
    EXPECT_EQ(s.bios_mode(), 0x03) << "no run started graphics";
}

TEST(CommandLine, TheLastNameWinsAndOtherOptionsAreIgnored) {
    Scratch s("cga");
    // The name on disk differs in case from each name asked for below, and those have backslashes,
    // so a run succeeds only if DOS paths are matched to the file without regard to case.
    s.write("jap/12jap.GTD", picture(16, 3));
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"NOPE.gtd", ".\\JAP\\12JAP.gtd"},
                                               {"-mv", ".\\JAP\\12JAP.gtd", "-"},
                                               {"-mc", ".\\jap\\12jap.gtd", "-mm"}}) {
        const vtest::Ran r = s.ridireri(args);
        EXPECT_EQ(r.status, 0) << testing::PrintToString(args);
        EXPECT_EQ(r.out, "") << testing::PrintToString(args);
        EXPECT_EQ(s.bios_mode(), 0x06) << "the detected CGA, whatever the options said";
        EXPECT_EQ(s.peek(0xB800, 0x2000, 2), row_bytes(16, 3, 1, 2));
    }
}

TEST(Messages, BadFilesInTheViewersOwnWords) {
    Scratch s;
    struct Case {
        const char* what;
        Bytes file;
        // The odd numbers come from 16-bit values. The bytes 00 2A read as little-endian are
        // 0x2A00, which is 10752, and tag 40000 is printed as a signed number, 40000 - 65536 =
        // -25536. A file that ends right after its byte order mark gives version -1.
        std::string out;
    } cases[] = {
        {"empty", {}, "Not a TIFF file\n"},
        {"a text", {'h', 'e', 'l', 'l', 'o'}, "Not a TIFF file\n"},
        {"mark only", {0x49, 0x49}, "Version -1 of TIFF not supported\n"},
        {"little-endian 00 2A",
         {0x49, 0x49, 0x00, 0x2A, 8, 0, 0, 0},
         "Version 10752 of TIFF not supported\n"},
        {"no entries", directory_file(true, {}), "Illegal size values\n"},
        {"width 0",
         directory_file(false, {short_entry(false, 256, 0), short_entry(false, 257, 4),
                                long_entry(false, 273, 8)}),
         "Illegal size values\n"},
        {"no StripOffsets",
         directory_file(false, {short_entry(false, 256, 8), short_entry(false, 257, 4)}),
         "Illegal size values\n"},
        {"compression 2",
         [] {
             // The data itself is complete, 4 rows of 2 bytes, so only the compression can be what
             // the viewer objects to.
             Layout l;
             l.compression = 2;
             return picture_file(16, 4, Bytes(8, 1), l);
         }(),
         "\nUndefined compression method 2\n"},
        {"unknown tags",
         directory_file(false, {short_entry(false, 306, 1), short_entry(false, 40000, 1)}),
         "Unrecognized Tag 306\nUnrecognized Tag -25536\nIllegal size values\n"},
    };
    for (const Case& c : cases) {
        s.write("p.gtd", c.file);
        const vtest::Ran r = s.ridireri({"p.gtd"});
        EXPECT_EQ(r.out, c.out) << c.what;
        // The exact status is left open. It must only differ from 0 and from 1, the status of the
        // usage text and of a failed graphics start.
        EXPECT_NE(r.status, 0) << c.what;
        EXPECT_NE(r.status, 1) << c.what;
        EXPECT_EQ(s.bios_mode(), 0x03) << c.what << ": graphics were not started";
    }
}

TEST(Messages, APictureLargerThanTheMemoryLeftIsNotAllocated) {
    Scratch s;
    // 65535 rows of 8192 bytes: picture_size is 536862720 bytes, more than the run may have.
    s.write("huge.gtd",
            directory_file(false, {short_entry(false, 256, 65535), short_entry(false, 257, 65535),
                                   long_entry(false, 273, 8)}));
    s.write("small.gtd", picture(640, 480));
    // 268435456 bytes, half of what the huge picture asks for but ample for the 38400 bytes of the
    // small one. The small run shows that the limit alone does not stop the program.
    constexpr std::uint64_t limit = 256u << 20;
    const vtest::Ran huge = s.ridireri({"huge.gtd"}, "", {}, limit);
    EXPECT_EQ(huge.out, "Error allocating memory\n");
    EXPECT_NE(huge.status, 0);
    EXPECT_NE(huge.status, 1);
    EXPECT_EQ(s.bios_mode(), 0x03) << "graphics were not started";
    const vtest::Ran small = s.ridireri({"small.gtd"}, "", {}, limit);
    EXPECT_EQ(small.out, "") << "the same limit leaves room for a screenful";
    EXPECT_EQ(small.status, 0);
}

TEST(TagDump, PausesAfterTheDumpThenShows) {
    Scratch s;
    s.write("p.gtd", picture(640, 480));
    // Each of these values fits in the entry's offset field, so the dump shows the value itself
    // there, in decimal and hexadecimal. 480 rows of 80 bytes are 38400, or 9600H, and
    // StripOffsets 8 puts the picture right behind the 8-byte TIFF header.
    const std::string dump = "tag:ImageWidth            type:3  length:1  offset:640 (280H) \n"
                             "tag:ImageLength           type:3  length:1  offset:480 (1E0H) \n"
                             "tag:BitsPerSample         type:3  length:1  offset:1 (1H) \n"
                             "tag:Compression           type:3  length:1  offset:1 (1H) \n"
                             "tag:PhotometricInterp     type:3  length:1  offset:1 (1H) \n"
                             "tag:StripOffsets          type:4  length:1  offset:8 (8H) \n"
                             "tag:SamplesPerPixel       type:3  length:1  offset:1 (1H) \n"
                             "tag:RowsPerStrip          type:3  length:1  offset:480 (1E0H) \n"
                             "tag:StripByteCounts       type:4  length:1  offset:38400 (9600H) \n"
                             "Hit any key\n";
    for (const char* option : {"-v", "-V", "-verbose"}) {
        const std::string journal = s.dir + "/journal";
        // Emptied for each option, or the screens of the run before would be counted too.
        std::filesystem::remove_all(journal);
        std::filesystem::create_directory(journal);
        const vtest::Ran r = s.ridireri({option, "p.gtd"}, "x", {"PCSCREEN_JOURNAL=" + journal});
        EXPECT_EQ(r.out, dump) << option;
        EXPECT_EQ(r.status, 0) << option;
        EXPECT_EQ(s.bios_mode(), 0x11) << option;
        // The pause waited for a key once, before graphics: the journal saved that screen.
        std::ifstream log(journal + "/journal.log");
        std::string line;
        // rfind from position 0 can match only at the start of a line, so other mentions of the
        // word are not counted.
        int screens = 0;
        while (std::getline(log, line)) screens += line.rfind("screen ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(screens, 1) << option;
    }
    // At the end of input the pause just goes on; with illegal sizes it pauses as well.
    EXPECT_EQ(s.ridireri({"-v", "p.gtd"}).status, 0);
    // There is no ImageLength entry, so the sizes are illegal. The expected text fixes the order:
    // the dump, the pause, and only then the complaint.
    s.write("bad.gtd", directory_file(false, {short_entry(false, 256, 8)}));
    EXPECT_EQ(s.ridireri({"-v", "bad.gtd"}).out,
              "tag:ImageWidth            type:3  length:1  offset:8 (8H) \n"
              "Hit any key\nIllegal size values\n");
}

TEST(TagDump, MessagesReachThePcScreenInOrderUnderTheInterpreter) {
    Scratch s;
    s.write("p.gtd", directory_file(false, {short_entry(false, 256, 8)}));
    const std::string journal = s.dir + "/journal";
    std::filesystem::create_directory(journal);
    const vtest::Ran r =
        s.ridireri({"-v", "p.gtd"}, "x", {"PCSCREEN_CONSOLE=1", "PCSCREEN_JOURNAL=" + journal});
    // With PCSCREEN_CONSOLE set the messages go to the PC's screen instead of standard output, so
    // they are looked for in the journal's text of that screen.
    EXPECT_EQ(r.out, "");
    std::string name;
    // This relies on the run saving one text screen, at its single pause. Directory order is
    // unspecified, so with several it would be open which one is read.
    for (const auto& e : std::filesystem::directory_iterator(journal))
        if (e.path().extension() == ".txt") name = e.path().string();
    const std::string screen = test_support::read_file(name);
    EXPECT_NE(screen.find("tag:ImageWidth            type:3  length:1  offset:8 (8H)"),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("Hit any key"), std::string::npos) << screen;
}

// Where each adapter's lines start, looked at in video memory after the viewer has ended.
TEST(Screen, LinesLieWhereEachAdapterKeepsThem) {
    struct Line {
        std::uint16_t offset;
        int row;
    };
    struct Case {
        const char* card;
        std::uint8_t mode;
        std::uint16_t segment;
        std::uint16_t length; // rows of the picture
        std::vector<Line> lines;
    } cases[] = {
        {"cga", 0x06, 0xB800, 200, {{0, 0}, {8192, 1}, {80, 2}, {8192 + 80 * 99, 199}}},
        {"herc", 0x07, 0xB000, 348, {{0, 0}, {90, 4}, {8192, 1}, {3 * 8192 + 90 * 86, 347}}},
        {"ega", 0x10, 0xA000, 480, {{0, 0}, {80, 1}, {80 * 349, 349}}},
        {"vga", 0x11, 0xA000, 480, {{0, 0}, {80 * 479, 479}}},
        {"mcga", 0x11, 0xA000, 480, {{80 * 200, 200}, {80 * 479, 479}}},
    };
    for (const Case& c : cases) {
        Scratch s(c.card);
        s.write("p.gtd", picture(640, c.length));
        const vtest::Ran r = s.ridireri({"p.gtd"});
        ASSERT_EQ(r.status, 0) << c.card << ": " << r.out;
        EXPECT_EQ(s.bios_mode(), c.mode) << c.card;
        for (const Line& l : c.lines)
            EXPECT_EQ(s.peek(c.segment, l.offset, 80), row_bytes(640, c.length, l.row, 80))
                << c.card << " line " << l.row;
    }
}

TEST(Screen, VgaPictureOf480RowsFillsTheScreenExactly) {
    Scratch s("vga");
    const Bytes rows = numbered_rows(480, 80);
    Layout layout;
    layout.photometric = 1;
    s.write("p.gtd", picture_file(640, 480, rows, layout));
    ASSERT_EQ(s.ridireri({"p.gtd"}).status, 0);
    // Rows and screen lines are both 80 bytes long, so the 480 lines must equal the file's data
    // without a gap, 38400 bytes in one piece.
    EXPECT_EQ(s.peek(0xA000, 0, 38400), std::string(rows.begin(), rows.end()));
}

TEST(Screen, EgaShowsTheTop350RowsOfA480RowPicture) {
    Scratch s("ega");
    s.write("p.gtd", picture(640, 480));
    ASSERT_EQ(s.ridireri({"p.gtd"}).status, 0);
    EXPECT_EQ(s.peek(0xA000, 80 * 349, 80), row_bytes(640, 480, 349, 80));
    // Row 350 would land here if the copy did not stop at the screen's height.
    EXPECT_EQ(s.peek(0xA000, 80 * 350, 80), std::string(80, '\0'));
}

TEST(Screen, RowsWiderOrNarrowerThanTheScreenLines) {
    {
        Scratch s("herc"); // 80 of the 90 bytes of each line; the rest as start-up left it
        s.write("p.gtd", picture(640, 10));
        ASSERT_EQ(s.ridireri({"p.gtd"}).status, 0);
        EXPECT_EQ(s.peek(0xB000, 8192, 90), row_bytes(640, 10, 1, 80) + std::string(10, '\0'));
    }
    {
        Scratch s("cga"); // 100-byte rows: the first 80 of each
        s.write("p.gtd", picture(800, 10));
        ASSERT_EQ(s.ridireri({"p.gtd"}).status, 0);
        EXPECT_EQ(s.peek(0xB800, 0, 80), row_bytes(800, 10, 0, 80));
        // Rows 1 and 2 show that the source moves on by the row's own 100 bytes while the screen
        // takes 80 of them; row 0 alone could not tell.
        EXPECT_EQ(s.peek(0xB800, 8192, 80), row_bytes(800, 10, 1, 80));
        EXPECT_EQ(s.peek(0xB800, 80, 80), row_bytes(800, 10, 2, 80));
    }
    {
        Scratch s("vga"); // one row: line 0 only
        s.write("p.gtd", picture(640, 1));
        ASSERT_EQ(s.ridireri({"p.gtd"}).status, 0);
        EXPECT_EQ(s.peek(0xA000, 0, 80), row_bytes(640, 1, 0, 80));
        EXPECT_EQ(s.peek(0xA000, 80, 80), std::string(80, '\0'));
    }
}

TEST(Screen, TallPicturesInStripsAreFittedToTheClass) {
    Scratch s("cga");
    s.write("p.gtd", picture(640, 300, 8)); // CGA drops rows 3 and 6 of every 8-row strip
    ASSERT_EQ(s.ridireri({"p.gtd"}).status, 0);
    const std::pair<std::uint16_t, int> lines[] = {
        {0, 0}, {8192, 1}, {80, 3}, {8192 + 80, 4}, {160, 6}, {8192 + 80 * 99, 265}};
    for (auto [offset, row] : lines)
        EXPECT_EQ(s.peek(0xB800, offset, 80), row_bytes(640, 300, row, 80)) << row;
}

// Pictures wider and taller than every screen, as many rows as the class keeps without
// dropping any: each line shows the start of its row, the rest of the screen stays clear.
TEST(Screen, LargePicturesShowTheirTopLeftCornerOnEveryAdapter) {
    struct Case {
        const char* card;
        std::uint16_t segment, bytes_per_line, height, length;
        int banks; // lines interleaved over banks of 8192 bytes
    } cases[] = {
        {"vga", 0xA000, 80, 480, 500, 1},
        {"ega", 0xA000, 80, 350, 500, 1},
        {"cga", 0xB800, 80, 200, 220, 2},
        {"herc", 0xB000, 90, 348, 368, 4},
    };
    // Each picture is stored once as a single strip and once in strips of 16 rows, and the same
    // screen is expected, so the end of a strip must not shift or lose a row.
    for (const Case& c : cases)
        for (std::uint32_t rows_per_strip : {0u, 16u}) {
            Scratch s(c.card);
            s.write("p.gtd", picture(4000, c.length, rows_per_strip));
            ASSERT_EQ(s.ridireri({"p.gtd"}).status, 0) << c.card;
            // Banked memory is compared in whole banks, including the tail no line uses: 100 CGA
            // lines of 80 bytes fill 8000 of the 8192. With one bank the lines are all there is to
            // compare.
            const std::size_t size = c.banks == 1 ? std::size_t{c.bytes_per_line} * c.height
                                                  : 8192u * static_cast<unsigned>(c.banks);
            std::string want(size, '\0');
            for (int r = 0; r < c.height; ++r) {
                const std::size_t start =
                    8192u * static_cast<unsigned>(r % c.banks) +
                    std::size_t{c.bytes_per_line} * static_cast<unsigned>(r / c.banks);
                want.replace(start, c.bytes_per_line,
                             row_bytes(4000, c.length, r, c.bytes_per_line));
            }
            EXPECT_EQ(s.peek(c.segment, 0, static_cast<std::uint32_t>(size)), want)
                << c.card << ", " << rows_per_strip << " rows a strip";
        }
}

TEST(Screen, ThePhotometricInterpretationDecidesTheInversion) {
    Scratch s;
    for (int photometric : {0, -1, 1}) {
        Layout layout;
        layout.photometric = photometric;
        s.write("p.gtd", picture_file(16, 2, {0x0F, 0x33, 0x0F, 0x33}, layout));
        ASSERT_EQ(s.ridireri({"p.gtd"}).status, 0);
        // Only 1 leaves the bytes as stored; 0 and -1 expect each bit turned over, 0x0F to 0xF0
        // and 0x33 to 0xCC. The literals hold no zero byte, so they can be compared as C strings.
        EXPECT_EQ(s.peek(0xA000, 0, 2), photometric == 1 ? "\x0F\x33" : "\xF0\xCC") << photometric;
    }
}

TEST(GraphicsStart, FailuresEndWithStatusOne) {
    struct Case {
        const char* card;
        bool driver_files;
        // A graphics error names the driver file concerned: -3 when it is absent, -4 when its
        // contents are not a driver. The vga case asks for CGA.BGI, not EGAVGA.BGI.
        std::string out;
        const char* damaged = nullptr; // a driver file overwritten with other bytes
    } cases[] = {
        {"ega64", true, "Error creating Table\n"},
        {"egamono", true, "Error creating Table\n"},
        {"8514", true, "Error creating Table\n"},
        {"att400", true, "Error creating Table\n"},
        {"pc3270", true, "Error creating Table\n"},
        {"none", true, "No Graphics Card\n"},
        {"vga", false, "Graphics error -3: Device driver file not found (CGA.BGI)"},
        {"ega", false, "Graphics error -3: Device driver file not found (EGAVGA.BGI)"},
        {"herc", false, "Graphics error -3: Device driver file not found (HERC.BGI)"},
        {"cga", true, "Graphics error -4: Invalid device driver file (CGA.BGI)", "CGA.BGI"},
        {"herc", true, "Graphics error -4: Invalid device driver file (HERC.BGI)", "HERC.BGI"},
    };
    for (const Case& c : cases) {
        Scratch s(c.card, c.driver_files);
        // The file exists but is no longer a driver, which must give -4 and not -3.
        if (c.damaged) s.write(c.damaged, {'p', 'k', 0x03, 0x04});
        s.write("p.gtd", picture(640, 4));
        // Read before the run rather than listed in the table, so the check holds whatever mode a
        // card starts in.
        const std::uint8_t before = s.bios_mode();
        const vtest::Ran r = s.ridireri({"p.gtd"});
        EXPECT_EQ(r.out, c.out) << c.card;
        EXPECT_EQ(r.status, 1) << c.card;
        EXPECT_EQ(s.bios_mode(), before) << c.card << ": the mode is untouched";
    }
}

TEST(Samples, LibtiffsPictureStaysOnTheScreen) {
    ASSERT_TRUE(std::filesystem::exists(VIEWER_SAMPLES)) << VIEWER_SAMPLES;
    Scratch s("vga");
    const std::string tiff =
        test_support::read_file(std::string(VIEWER_SAMPLES) + "/o-testfax3_bug_513.tiff");
    s.write("p.gtd", Bytes(tiff.begin(), tiff.end()));
    const std::string ref =
        test_support::read_file(std::string(VIEWER_SAMPLES) + "/o-testfax3_bug_513.pbm");
    // Counting from the end passes over the header, whatever its length.
    const std::string bits = ref.substr(ref.size() - 8); // 32 x 2: two rows of 4 bytes
    ASSERT_EQ(s.ridireri({"p.gtd"}).status, 0);
    std::string want;
    // A set bit is black in a PBM but lit on the screen, so every byte is inverted. The operator ~
    // works on an int; the cast keeps its low eight bits.
    for (char c : bits) want += static_cast<char>(~c);
    EXPECT_EQ(s.peek(0xA000, 0, 4) + s.peek(0xA000, 80, 4), want);
}

} // namespace
