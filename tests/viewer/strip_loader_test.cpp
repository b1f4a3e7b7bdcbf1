/*
 * Checks how rows of bilevel TIFF pictures travel from a file into the screen buffer, together
 * with the segment-and-offset arithmetic of far pointers. Most tests build a picture in memory,
 * run it through vtest::load and compare the buffer, result, messages and file position that come
 * back. Rows carry their own number and untouched bytes stay 0xAA, so the buffer itself tells
 * which rows were kept, in what order, and where writing stopped. Pictures in strips lose rows
 * once they are taller than their display class allows, while a single strip is stored whole. The
 * ShownPart tests load a picture twice, fully and limited to a screen, and compare the two.
 */
#include "tests/support/prerequisite.h"
#include "tests/viewer/support.h"
#include "viewer/far_pointer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

using namespace tiffw;

namespace {

// The row numbers in the buffer's slots, in order (rows of numbered_rows begin with their
// number), up to the first slot never written. A dropped row is read into the slot behind
// the last kept one, so that slot may hold a row that was not kept.
std::vector<int> written_slots(const vtest::Loaded& l) {
    std::vector<int> out;
    // The number takes two bytes, so a row must be at least two bytes wide for this scan to work.
    const std::size_t bpr = l.tiff.bytes_per_row;
    for (std::size_t at = 0; at + bpr <= l.buffer.size(); at += bpr) {
        // Two fill bytes mean an unwritten slot. As a row number they would be 0xAAAA = 43690, far
        // above the row counts used here, so a stored row is not mistaken for the end.
        if (l.buffer[at] == 0xAA && l.buffer[at + 1] == 0xAA) break;
        // High byte first: 0x01, 0x2C is row 300.
        out.push_back(l.buffer[at] << 8 | l.buffer[at + 1]);
    }
    return out;
}

// The kept rows: `kept` slots, and at most one more slot holding a row read after them.
std::vector<int> stored_rows(const vtest::Loaded& l, std::size_t kept) {
    std::vector<int> slots = written_slots(l);
    // Too few slots pass here and come back as a shorter vector, so callers have to check the size
    // or contents themselves.
    EXPECT_LE(slots.size(), kept + 1);
    if (slots.size() > kept) {
        // Reads slots[kept - 1], so `kept` must be at least 1 when a further slot was written.
        EXPECT_GT(slots[kept], slots[kept - 1]) << "the slot behind holds a later, dropped row";
        slots.resize(kept);
    }
    return slots;
}

// Black-is-zero pictures are stored as they are: no inversion gets in the way of the numbers.
Layout stored_as_is(Layout layout) {
    layout.photometric = 1;
    return layout;
}

// The expected values split both numbers at 16: the whole paragraphs of offset and n go to the
// segment, and the two remainders are added without another carry. So 12 + 90 gives 90 / 16 = 5
// paragraphs and offset 12 + 10 = 22, not 6 paragraphs and 6. Offset 30 gives up one paragraph and
// leaves 14, and adding 1 makes 15. The new offset can therefore reach 30 but no more.
TEST(FarPointer, AdvanceMovesWholeParagraphsIntoTheSegment) {
    struct Case {
        std::uint16_t offset;
        std::uint32_t n;
        std::uint32_t segment_gain;
        std::uint16_t new_offset;
    } cases[] = {{12, 90, 5, 22},
                 {0, 0, 0, 0},
                 {15, 15, 0, 30},
                 {30, 1, 1, 15},
                 {0, 80, 5, 0},
                 {7, 8192, 512, 7},
                 {12, 0xFFFFFFFFu, 0x0FFFFFFFu, 27}};
    for (const Case& c : cases) {
        const FarPointer p = advance_far_pointer({100, c.offset}, c.n);
        EXPECT_EQ(p.segment, 100 + c.segment_gain) << c.offset << "+" << c.n;
        EXPECT_EQ(p.offset, c.new_offset) << c.offset << "+" << c.n;
        // Whatever the split, the linear address, segment * 16 + offset, must move by exactly n.
        EXPECT_EQ(linear_address(p), linear_address({100, c.offset}) + c.n);
    }
    // Normalising does carry everything: 0x1234 is 0x123 paragraphs and 4 bytes, so the offset
    // ends below 16.
    const FarPointer n = normalise_far_pointer({3, 0x1234});
    EXPECT_EQ(n.segment, 3u + 0x123u);
    EXPECT_EQ(n.offset, 4);
}

// The third argument is the number of bytes wanted, and the whole range must fit. {6, 4} is 6 * 16
// + 4 = 100, one past the end, which is accepted for zero bytes and refused for one. {3, 32} is
// byte 80 although its offset exceeds 15; 20 bytes reach the end exactly and 21 do not.
TEST(FarPointer, AddressesOutsideTheBlockGiveNothing) {
    std::uint8_t block[100];
    const PictureBuffer b{block, 100};
    EXPECT_EQ(far_address(b, {0, 0}, 100), block);
    EXPECT_EQ(far_address(b, {6, 4}, 0), block + 100);
    EXPECT_EQ(far_address(b, {6, 4}, 1), nullptr);
    EXPECT_EQ(far_address(b, {3, 32}, 20), block + 80);
    EXPECT_EQ(far_address(b, {3, 32}, 21), nullptr);
}

// The Fitting tests build on these numbers: up to the threshold a picture in strips keeps all its
// rows, up to twice the threshold it loses one row in every step, and beyond that it is thinned to
// the threshold itself.
TEST(FittingThreshold, ByDisplayClass) {
    EXPECT_EQ(fitting_threshold(class_cga), 220);
    EXPECT_EQ(fitting_threshold(class_hercules), 368);
    EXPECT_EQ(fitting_threshold(class_other), 500);
}

// 480 rows are more than twice the CGA threshold of 220, so the same picture in strips would be
// thinned. With one strip no fitting takes place, and the buffer must equal the input byte for
// byte.
TEST(OneStrip, EveryRowIsStoredWhateverTheClass) {
    const Bytes rows = numbered_rows(480, 80);
    const vtest::Loaded l = vtest::load(picture_file(640, 480, rows, stored_as_is({})), class_cga);
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(l.buffer, rows);
    EXPECT_EQ(l.messages, "");
}

TEST(OneStrip, ReadsImageLengthRowsWhateverTheByteCount) {
    Layout layout = stored_as_is({});
    // At 4 bytes a row, 1000 extra bytes would be 250 more rows.
    layout.extra_bytes_last_strip = 1000; // the byte count says more rows than there are
    const Bytes rows = numbered_rows(30, 4);
    const vtest::Loaded l = vtest::load(picture_file(32, 30, rows, layout));
    EXPECT_EQ(l.buffer, rows);
    // Row data starts at byte 8, behind the TIFF header, so 30 rows of 4 bytes end at 128. A later
    // position would mean that the byte count had been followed.
    EXPECT_EQ(l.position_after, 8 + 30 * 4);
}

// Only a stored 0 or a missing entry inverts the rows, turning 0x0F into 0xF0. Values 1, 2 and 3
// all leave the bits as they are.
TEST(Rows, InvertedWhenWhiteIsStoredAsZero) {
    struct Case {
        int photometric; // as stored; -1: no entry
        std::uint8_t want;
    } cases[] = {{0, 0xF0}, {-1, 0xF0}, {1, 0x0F}, {2, 0x0F}, {3, 0x0F}};
    for (const Case& c : cases) {
        Layout layout;
        layout.photometric = c.photometric;
        const vtest::Loaded l = vtest::load(picture_file(16, 3, Bytes(6, 0x0F), layout));
        EXPECT_EQ(l.buffer, Bytes(6, c.want)) << c.photometric;
    }
}

TEST(Rows, AnyCompressionButOneFailsOnTheFirstRow) {
    // 0 writes one strip and 2 writes two strips of two rows, so the refusal is checked on both
    // ways of loading.
    for (std::uint32_t rows_per_strip : {0u, 2u}) {
        for (int compression : {2, 5, 32773}) {
            Layout layout;
            layout.compression = compression;
            layout.rows_per_strip = rows_per_strip;
            const vtest::Loaded l = vtest::load(picture_file(16, 4, numbered_rows(4, 2), layout));
            EXPECT_EQ(l.result, -1);
            EXPECT_EQ(l.messages,
                      "\nUndefined compression method " + std::to_string(compression) + "\n");
            // The first row's slot is cleared before the compression is looked at, hence two zero
            // bytes. The other three rows keep their fill, since loading stops at the first
            // refusal.
            EXPECT_EQ(l.buffer, Bytes({0, 0, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}));
            EXPECT_EQ(l.position_after, 8) << "no byte of a row was read";
        }
    }
}

// One row of 48 pixels needs 6 bytes, but the file holds only 3 of them. The directory has no
// entry for compression, rows per strip or byte counts, so this also covers loading one strip
// without them.
TEST(Rows, AFileEndingInsideTheLastRowLeavesTheRestZero) {
    for (int photometric : {1, 0}) {
        auto file_with_strip_at = [&](std::uint32_t at) {
            return directory_file(false,
                                  {short_entry(false, 256, 48), short_entry(false, 257, 1),
                                   short_entry(false, 262, static_cast<std::uint16_t>(photometric)),
                                   long_entry(false, 273, at)});
        };
        // The directory is built twice: first with a dummy strip position to learn its size, then
        // with that size as the position. This works because the offset is a fixed-size field, so
        // its value does not change the length.
        Bytes file = file_with_strip_at(0);
        const auto end = static_cast<std::uint32_t>(file.size());
        file = file_with_strip_at(end);
        file.insert(file.end(), {0x12, 0x34, 0x56});
        const vtest::Loaded l = vtest::load(file);
        // The missing bytes are zero before inversion, not after it: with photometric 0 they come
        // out as 0xFF, just as 0x12 comes out as 0xED.
        const Bytes want = photometric == 1 ? Bytes{0x12, 0x34, 0x56, 0, 0, 0}
                                            : Bytes{0xED, 0xCB, 0xA9, 0xFF, 0xFF, 0xFF};
        EXPECT_EQ(l.buffer, want) << photometric;
    }
}

TEST(Strips, ShortAndLongTablesInBothByteOrders) {
    struct Case {
        std::uint32_t rows_per_strip; // 0: one strip
        std::uint16_t offsets_type;
        std::uint16_t counts_type;
    } cases[] =
        {
            {0, SHORT, SHORT},  {0, LONG, LONG},   {0, SHORT, LONG},
            {20, SHORT, SHORT}, // two strips: both tables stand in their entries' fields
            {20, LONG, SHORT},  {4, SHORT, SHORT}, {4, LONG, SHORT},
            {4, SHORT, LONG},   {4, LONG, LONG},   {1, LONG, SHORT},
        };
    // 40 rows in strips of 4 make ten strips, so a SHORT table takes 20 bytes and a LONG one 40.
    // Neither fits the four-byte field of a directory entry, and both must be reached through an
    // offset.
    const Bytes rows = numbered_rows(40, 3);
    for (bool big_endian : {false, true})
        for (const Case& c : cases) {
            Layout layout = stored_as_is({});
            layout.big_endian = big_endian;
            layout.rows_per_strip = c.rows_per_strip;
            layout.offsets_type = c.offsets_type;
            layout.counts_type = c.counts_type;
            const vtest::Loaded l = vtest::load(picture_file(24, 40, rows, layout));
            EXPECT_EQ(l.result, 0);
            EXPECT_EQ(l.buffer, rows) << big_endian << " " << c.rows_per_strip << " "
                                      << c.offsets_type << " " << c.counts_type;
        }
}

// 20 rows in strips of 3 give seven strips, the last with two rows. They lie in reverse order in
// the file, so a loader that read straight on, without seeking to each offset, would store the
// rows in the wrong order.
TEST(Strips, ReadInTableOrderWhereverTheyLie) {
    Layout layout = stored_as_is({});
    layout.rows_per_strip = 3;
    layout.strips_backwards = true;
    layout.counts_type = SHORT;
    const Bytes rows = numbered_rows(20, 2);
    EXPECT_EQ(vtest::load(picture_file(16, 20, rows, layout)).buffer, rows);
}

TEST(Strips, APartialRowAtTheEndOfAStripIsNotRead) {
    Layout layout = stored_as_is({});
    layout.strip_rows = {3, 2};
    layout.extra_bytes_last_strip = 2; // two and a half rows
    const Bytes rows = numbered_rows(5, 4);
    const vtest::Loaded l = vtest::load(picture_file(32, 5, rows, layout));
    EXPECT_EQ(l.buffer, rows);
    // The last strip claims 2 * 4 + 2 = 10 bytes, and 10 / 4 gives two whole rows. The position
    // shows that the two spare bytes were not even read.
    EXPECT_EQ(l.position_after, 8 + 5 * 4);
}

// Two strips of two 2-byte rows, the second first in the file (at 8; the first at 12), a LONG
// table of their positions at 16 and one of their byte counts at 24. The byte-count entry
// varies.
TEST(Strips, AByteCountEntryThatDisagreesWithTheStripCount) {
    struct Case {
        const char* what;
        RawEntry counts;
        std::size_t rows_stored; // from the top; the rest of the buffer is never written
    } cases[] = {
        {"LONG, count 1: its table at the offset, as always", long_entry(false, 279, 24, 1), 4},
        {"LONG, count 0: its table at the offset", offset_entry(false, 279, LONG, 0, 24), 4},
        {"LONG, count 2: the table", offset_entry(false, 279, LONG, 2, 24), 4},
        {"SHORT, count 1: the value itself, the second strip has no bytes",
         short_entry(false, 279, 4, 1), 2},
        {"SHORT, count 2: both counts in the field",
         [] {
             RawEntry e = short_entry(false, 279, 4, 2);
             // The file is little-endian, so the second SHORT of the value field starts at byte 2,
             // and its low byte is set here.
             e.field[2] = 4;
             return e;
         }(),
         4},
    };
    const Bytes rows = numbered_rows(4, 2);
    // The order in `data` fixes the offsets used in the entries: rows 2 and 3 at 8, rows 0 and 1
    // at 12, then the positions 12 and 8 from byte 16, and the byte counts 4 and 4 from byte 24.
    // Inserting anything here means changing those offsets as well.
    Bytes data(rows.begin() + 4, rows.end());
    data.insert(data.end(), rows.begin(), rows.begin() + 4);
    for (std::uint32_t v : {12u, 8u, 4u, 4u}) put32(data, false, v);
    for (const Case& c : cases) {
        const vtest::Loaded l = vtest::load(directory_file(
            false,
            {short_entry(false, 256, 16), short_entry(false, 257, 4), short_entry(false, 262, 1),
             offset_entry(false, 273, LONG, 2, 16), c.counts},
            data));
        EXPECT_EQ(l.result, 0) << c.what;
        Bytes want(rows.begin(), rows.begin() + static_cast<long>(2 * c.rows_stored));
        // Slots that were not stored must still hold the fill: with two rows stored, four row
        // bytes are followed by four of 0xAA.
        want.resize(8, 0xAA);
        EXPECT_EQ(l.buffer, want) << c.what;
    }
}

// An entry count of zero is not an error. The loader reports success and leaves all four 2-byte
// rows untouched.
TEST(Strips, ZeroStripsLoadNothing) {
    const vtest::Loaded l = vtest::load(directory_file(
        false, {short_entry(false, 256, 16), short_entry(false, 257, 4),
                offset_entry(false, 273, LONG, 0, 100), offset_entry(false, 279, LONG, 0, 100)}));
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(l.buffer, Bytes(8, 0xAA));
}

TEST(Strips, RowsBeyondThePictureStopAtTheEndOfTheBuffer) {
    struct Case {
        std::uint16_t length;
        std::uint16_t display_class;
        std::size_t stored;
    } cases[] = {{10, class_other, 10}, {230, class_cga, 230}, {700, class_cga, 220}};
    // 230 rows are above the CGA threshold, yet none is dropped: 230 / (230 - 220) gives step 23,
    // which a strip of 8 rows never reaches. Only the end of the picture stops that case, while
    // 700 rows are thinned to 220.
    for (const Case& c : cases) {
        Layout layout = stored_as_is({});
        // The strips hold twice the rows the directory's length gives.
        const Bytes rows = numbered_rows(static_cast<std::uint16_t>(2 * c.length), 2);
        layout.rows_per_strip = 8;
        Bytes file = picture_file(16, static_cast<std::uint16_t>(2 * c.length), rows, layout);
        // ImageLength is the second entry; its value field stands 10 + 12 + 8 bytes in.
        const std::size_t directory = file[4] | file[5] << 8;
        // Ahead of the value come the 2-byte entry count, one 12-byte entry, and the tag, type and
        // count of the second entry. A length of 700 is 0x02BC and is written as 0xBC, 0x02.
        file[directory + 2 + 12 + 8] = static_cast<std::uint8_t>(c.length);
        file[directory + 2 + 12 + 9] = static_cast<std::uint8_t>(c.length >> 8);
        const vtest::Loaded l = vtest::load(file, c.display_class);
        EXPECT_EQ(l.result, 0);
        EXPECT_TRUE(l.guard_intact) << c.length;
        // Confirms that the patch above hit the length field; otherwise the strips would not hold
        // too many rows and the case would prove nothing.
        EXPECT_EQ(l.tiff.image_length, c.length);
        EXPECT_EQ(stored_rows(l, c.stored).size(), c.stored) << c.length;
    }
}

// Computes the expected rows independently of the loader. With strips of 8 and step 3, rows 2 and
// 5 are dropped, and row 8 starts again at position 1 instead of being dropped as the ninth row.
// `step` must not be 0, so callers treat "nothing dropped" separately.
std::vector<int> kept_by_step(int length, int strip_rows, int step) {
    std::vector<int> kept;
    for (int row = 0; row < length; ++row) {
        const int position = row % strip_rows + 1; // counted from 1 in every strip
        if (position % step != 0) kept.push_back(row);
    }
    return kept;
}

// The steps agree with length / (length - threshold), rounded down: 300 / 80 is 3, 400 / 32 is 12
// and 440 / 220 is 2. For 221 rows the step is 221, longer than a strip of 16, so no row goes.
// Since counting restarts in every strip, the result can exceed the threshold: 37 strips of 8 lose
// two rows each and the last 4 rows lose one, leaving 300 - 75 = 225.
TEST(Fitting, TheWorkedExamples) {
    struct Case {
        const char* what;
        std::uint16_t display_class;
        std::uint16_t length;
        std::uint32_t rows_per_strip;
        std::size_t stored;
        int step; // 0: nothing dropped
    } cases[] = {
        {"CGA, 300 rows in strips of 8", class_cga, 300, 8, 225, 3},
        {"Hercules, 400 rows in strips of 50", class_hercules, 400, 50, 368, 12},
        {"CGA, 221 rows in strips of 16", class_cga, 221, 16, 221, 0},
        {"CGA, 220 rows: the threshold itself", class_cga, 220, 8, 220, 0},
        {"VGA, 480 rows", class_other, 480, 16, 480, 0},
        {"CGA, 440 rows: step 2", class_cga, 440, 10, 220, 2},
    };
    for (const Case& c : cases) {
        Layout layout = stored_as_is({});
        layout.rows_per_strip = c.rows_per_strip;
        const vtest::Loaded l = vtest::load(
            picture_file(16, c.length, numbered_rows(c.length, 2), layout), c.display_class);
        const std::vector<int> stored = stored_rows(l, c.stored);
        EXPECT_EQ(stored.size(), c.stored) << c.what;
        std::vector<int> want;
        if (c.step == 0)
            for (int r = 0; r < c.length; ++r) want.push_back(r);
        else
            want = kept_by_step(c.length, static_cast<int>(c.rows_per_strip), c.step);
        EXPECT_EQ(stored, want) << c.what;
    }
}

// 441 is the first length above twice the CGA threshold. From there the number of kept rows equals
// the threshold exactly, whatever the strip size.
TEST(Fitting, PicturesTallerThanTwiceTheThresholdAreThinnedEvenly) {
    struct Case {
        std::uint16_t display_class;
        std::uint16_t length;
        std::uint32_t rows_per_strip;
        std::size_t kept;
    } cases[] = {{class_cga, 441, 8, 220},
                 {class_cga, 1000, 10, 220},
                 {class_hercules, 2000, 7, 368},
                 {class_other, 1200, 1, 500}}; // 1200 strips: the table spans several reads
    for (const Case& c : cases) {
        Layout layout = stored_as_is({});
        layout.rows_per_strip = c.rows_per_strip;
        layout.counts_type = SHORT;
        const vtest::Loaded l = vtest::load(
            picture_file(16, c.length, numbered_rows(c.length, 2), layout), c.display_class);
        const std::vector<int> stored = stored_rows(l, c.kept);
        // Stops the test on a wrong count, because front() and back() below need a vector that is
        // not empty.
        ASSERT_EQ(stored.size(), c.kept) << c.length;
        EXPECT_EQ(stored.front(), 0);
        // Evenly: the gaps between kept rows differ by at most one.
        const int lo = c.length / static_cast<int>(c.kept);
        for (std::size_t i = 1; i < stored.size(); ++i) {
            const int gap = stored[i] - stored[i - 1];
            EXPECT_TRUE(gap == lo || gap == lo + 1) << c.length << " at " << i << ": " << gap;
        }
        // The last kept row must lie within one gap of the picture's end, so thinning may not use
        // up its 220 rows early and cut off the bottom. For 441 rows it is row 438 or later.
        EXPECT_GE(stored.back(), c.length - lo - 1);
    }
}

// What each adapter's screen copy takes of the buffer: rows, and bytes of each row.
struct Screen {
    const char* name;
    std::uint16_t display_class;
    ShownPart shown;
};
// The CGA and Hercules screens show fewer rows than their classes may keep, 200 against 220 and
// 348 against 368, so kept rows can lie below the shown part. The last entry shows nothing at all.
const Screen screens[] = {{"vga", class_other, {480, 80}},
                          {"ega", class_other, {350, 80}},
                          {"cga", class_cga, {200, 80}},
                          {"herc", class_hercules, {348, 90}},
                          {"no layout", class_other, {0, 0}}};

// Takes the file by value, so the caller's picture stays whole for the other cases that use it.
Bytes cut(Bytes file, std::size_t length) {
    file.resize(length);
    return file;
}

// Loading only what the screen shows leaves in the shown part of the buffer what loading
// every row leaves there, never writes the rest, and reads no row that is not shown.
TEST(ShownPart, IsWhatLoadingEveryRowLeavesAndNothingElseIsRead) {
    Layout strips_of_16, strips_of_1, backwards, six_stored, as_is;
    strips_of_16.rows_per_strip = 16;
    strips_of_1.rows_per_strip = 1;
    strips_of_1.counts_type = SHORT;
    backwards.rows_per_strip = 3;
    backwards.strips_backwards = true;
    backwards.big_endian = true;
    six_stored.strip_rows = {3, 3}; // the last row read is dropped and stays behind the kept
    as_is.photometric = 1;
    as_is.rows_per_strip = 7;
    const Bytes one_strip = picture_file(4000, 1200, numbered_rows(1200, 500), {});
    const Bytes in_strips = picture_file(4000, 1200, numbered_rows(1200, 500), strips_of_16);
    struct Case {
        const char* what;
        Bytes file;
        bool large; // a picture far larger than any screen
    } cases[] = {
        {"one strip, 4000 x 1200", one_strip, true},
        {"strips of 16 rows, 4000 x 1200", in_strips, true},
        {"strips of 1 row, 4000 x 700",
         picture_file(4000, 700, numbered_rows(700, 500), strips_of_1), true},
        {"backwards strips of 3 rows, 640 x 450",
         picture_file(640, 450, numbered_rows(450, 80), backwards), false},
        {"six rows stored of 300", picture_file(16, 300, numbered_rows(300, 2), six_stored), false},
        {"black is zero, 720 x 900", picture_file(720, 900, numbered_rows(900, 90), as_is), false},
        {"one strip ending in row 500", cut(one_strip, 8 + 500 * 500 + 200), false},
        {"strips ending in row 400", cut(in_strips, 8 + 400 * 500 + 200), false},
        {"a 20-row picture", picture_file(640, 20, numbered_rows(20, 80), strips_of_16), false},
    };
    for (const std::string name : {"miniswhite-1c-1b", "o-testfax3_bug_513"}) {
        std::ifstream f(std::string(VIEWER_SAMPLES) + "/" + name + ".tiff", std::ios::binary);
        const Bytes sample{std::istreambuf_iterator<char>(f), {}};
        // A sample that cannot be opened reads as empty; without this check the cause would be
        // hard to see in the comparisons below.
        ASSERT_FALSE(sample.empty()) << name;
        for (const Screen& screen : screens) {
            const vtest::Loaded all = vtest::load(sample, screen.display_class);
            const vtest::Loaded part = vtest::load(sample, screen.display_class, screen.shown);
            const std::size_t bpr = all.tiff.bytes_per_row;
            // The shown width may be smaller or larger than a row, so the comparison covers only
            // the bytes that both have.
            const std::size_t n = std::min<std::size_t>(bpr, screen.shown.bytes);
            for (std::size_t r = 0;
                 r < std::min<std::size_t>(all.tiff.image_length, screen.shown.rows); ++r)
                EXPECT_TRUE(std::equal(all.buffer.begin() + static_cast<long>(r * bpr),
                                       all.buffer.begin() + static_cast<long>(r * bpr + n),
                                       part.buffer.begin() + static_cast<long>(r * bpr)))
                    << name << " on " << screen.name << ", row " << r;
        }
    }
    for (const Case& c : cases) {
        for (const Screen& screen : screens) {
            const std::string what = std::string(c.what) + " on " + screen.name;
            const vtest::Loaded all = vtest::load(c.file, screen.display_class);
            const vtest::Loaded part = vtest::load(c.file, screen.display_class, screen.shown);
            EXPECT_EQ(part.result, all.result) << what;
            EXPECT_EQ(part.messages, all.messages) << what;
            EXPECT_TRUE(part.guard_intact) << what;
            const std::size_t bpr = all.tiff.bytes_per_row;
            const std::size_t rows =
                std::min<std::size_t>(all.tiff.image_length, screen.shown.rows);
            const std::size_t n = std::min<std::size_t>(bpr, screen.shown.bytes);
            // Mismatches are counted and reported once per case, since a large picture could
            // otherwise give thousands of failures. Byte i lies in slot i / bpr at column i % bpr;
            // outside the shown rectangle it must still be the fill, even to the right of a shown
            // row.
            std::size_t differ = 0, written_outside = 0;
            for (std::size_t i = 0; i < all.buffer.size(); ++i) {
                if (i / bpr < rows && i % bpr < n)
                    differ += part.buffer[i] != all.buffer[i];
                else
                    written_outside += part.buffer[i] != 0xAA;
            }
            EXPECT_EQ(differ, 0u) << what;
            EXPECT_EQ(written_outside, 0u) << what;
            // The shown rows (with at most one dropped row behind them) and one block of each
            // strip table: no row that is not shown.
            EXPECT_LE(part.bytes_read, (rows + 1) * n + 2 * 4096) << what;
            if (c.large) {
                // A limit relative to the file: less than a quarter of a large picture may be
                // read, even on the largest screen.
                EXPECT_LT(part.bytes_read * 4, c.file.size()) << what;
            }
        }
    }
}

// A dropped row is read into the slot that the next kept row overwrites; when the strips end
// before that row, the slot keeps the dropped one, on the screen too.
TEST(ShownPart, TheLastRowReadStaysBehindTheKeptOnesWhenItWasDropped) {
    struct Case {
        const char* what;
        std::uint16_t display_class;
        std::uint16_t length;
        std::vector<std::uint32_t> strip_rows;
        std::vector<int> slots; // the row in each slot, from the top
    } cases[] = {
        // Step 3: rows 3 and 6 (counted from 1 in each strip) are dropped.
        {"CGA, 300 rows of which two strips of 3 are stored",
         class_cga,
         300,
         {3, 3},
         {0, 1, 3, 4, 5}},
        // Thinned: rows 0 and 5 are kept, 9 is the last one read.
        {"CGA, 1000 rows of which 10 are stored", class_cga, 1000, {4, 6}, {0, 5, 9}},
    };
    for (const Case& c : cases) {
        Layout layout = stored_as_is({});
        layout.strip_rows = c.strip_rows;
        const Bytes file = picture_file(16, c.length, numbered_rows(c.length, 2), layout);
        // The default ShownPart loads every row. Limiting the load to a screen must leave the same
        // slots, including the dropped row at the end.
        for (const ShownPart shown : {ShownPart{}, ShownPart{200, 80}}) {
            const vtest::Loaded l = vtest::load(file, c.display_class, shown);
            EXPECT_EQ(written_slots(l), c.slots) << c.what << ", " << shown.rows << " shown";
        }
    }
}

TEST(ShownPart, CompressedRowsAreRefusedEvenWhereNothingShows) {
    for (std::uint32_t rows_per_strip : {0u, 2u}) {
        Layout layout;
        layout.compression = 2;
        layout.rows_per_strip = rows_per_strip;
        const Bytes file = picture_file(16, 4, numbered_rows(4, 2), layout);
        for (const ShownPart shown : {ShownPart{0, 0}, ShownPart{480, 80}}) {
            const vtest::Loaded l = vtest::load(file, class_other, shown);
            EXPECT_EQ(l.result, -1) << rows_per_strip << " " << shown.rows;
            EXPECT_EQ(l.messages, "\nUndefined compression method 2\n");
            // Checked for one strip only: with several strips, reading the strip tables counts
            // towards bytes_read before a row is reached.
            if (rows_per_strip == 0) {
                EXPECT_EQ(l.bytes_read, 0u) << "no byte of a row";
            }
        }
    }
}

// A P4 file: width, height and the rows (1 bits black, rows padded to bytes).
struct Pbm {
    int width = 0, height = 0;
    Bytes rows;
};

Pbm read_pbm(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::string magic;
    Pbm p;
    // The header is expected to be plain, with no comment lines, since these extractions would
    // stop at one.
    f >> magic >> p.width >> p.height;
    // Skips exactly one whitespace byte after the height. Skipping more could swallow row data,
    // whose first bytes may happen to look like whitespace.
    f.get();
    p.rows.assign(std::istreambuf_iterator<char>(f), {});
    return p;
}

// On the screen a set bit is white, so the buffer holds the complement of the PBM's bits.
void expect_complement_of(const vtest::Loaded& l, const Pbm& pbm, const std::string& what) {
    const std::size_t bpr = (pbm.width + 7) / 8;
    ASSERT_EQ(l.buffer.size(), bpr * pbm.height) << what;
    // Padding bits carry no picture and may differ, so the last byte of a row is compared under a
    // mask. A width of 13 takes 2 bytes with 3 bits of padding, and the mask is 0xF8.
    const int pad = static_cast<int>(bpr * 8) - pbm.width;
    const auto last_mask = static_cast<std::uint8_t>(0xFF << pad);
    int wrong = 0;
    for (std::size_t i = 0; i < l.buffer.size(); ++i) {
        const std::uint8_t mask = (i % bpr == bpr - 1) ? last_mask : 0xFF;
        // The complement is computed as an int with its high bits set; the mask also cuts those
        // away.
        if (((l.buffer[i] ^ ~pbm.rows[i]) & mask) != 0) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << what;
}

TEST(Samples, LibtiffsBilevelPicturesInEveryLayout) {
    ASSERT_TRUE(std::filesystem::exists(VIEWER_SAMPLES)) << VIEWER_SAMPLES;
    for (const char* name : {"miniswhite-1c-1b", "o-testfax3_bug_513"}) {
        const std::string base = std::string(VIEWER_SAMPLES) + "/" + name;
        const Pbm pbm = read_pbm(base + ".pbm");
        std::ifstream f(base + ".tiff", std::ios::binary);
        const Bytes original{std::istreambuf_iterator<char>(f), {}};
        expect_complement_of(vtest::load(original), pbm, name);
#ifdef VIEWER_TIFFCP
        // libtiff's own tool writes them again: both byte orders, SHORT byte counts.
        for (const char* order : {"-B", "-L"})
            for (const char* rows : {"1", "16", "1000"}) {
                // mkstemp replaces the X's in place, so this has to be a writable array. It also
                // creates the file, and the descriptor is closed because tiffcp opens the file by
                // name.
                char out[] = "/tmp/viewer-sample-XXXXXX";
                const int fd = mkstemp(out);
                ASSERT_GE(fd, 0);
                close(fd);
                // "-c none" keeps the copy uncompressed, the only form the loader accepts. The -r
                // values give strips of one row, of 16 rows, and of up to 1000.
                const std::string command = std::string(VIEWER_TIFFCP) + " " + order +
                                            " -c none -r " + rows + " " + base + ".tiff " + out;
                ASSERT_EQ(std::system(command.c_str()), 0) << command;
                std::ifstream g(out, std::ios::binary);
                const Bytes copy{std::istreambuf_iterator<char>(g), {}};
                std::remove(out);
                expect_complement_of(vtest::load(copy), pbm, command);
            }
#endif
    }
#ifndef VIEWER_TIFFCP
    // Placed after the loop, so the samples have been checked in their stored layout before the
    // absence of tiffcp is reported.
    REQUIRE_PREREQUISITE(false)
        << "tiffcp (libtiff-tools) was not found when configuring: the samples were "
           "read as they are, not rewritten in libtiff's other layouts";
#endif
}

} // namespace
