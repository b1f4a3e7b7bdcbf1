// Writes a set of the viewer's test pictures into a directory: the seeds of the viewer's
// fuzz target (tests/fuzz/run writes them into its corpus) and pictures to try ridireri on
// by hand. With --picture it writes one patterned picture of any size instead (for the
// benchmarks).
#include "tests/viewer/tiff_writer.h"

#include <cstdio>
#include <string>

using namespace tiffw;

namespace {

// Sets the four fields that the pictures below vary most and leaves the rest of Layout at its
// defaults. A caller that needs more, such as another strip order or compression, changes the
// returned copy before it goes to picture_file.
Layout layout(bool big_endian, std::uint32_t rows_per_strip, std::uint16_t offsets_type,
              std::uint16_t counts_type) {
    Layout l;
    l.big_endian = big_endian;
    l.rows_per_strip = rows_per_strip;
    l.offsets_type = offsets_type;
    l.counts_type = counts_type;
    return l;
}

// The row size is rounded up to whole bytes, one bit a pixel: width 24 gives 3 bytes a row, width
// 8 gives 1.
Bytes numbered(std::uint16_t width, std::uint16_t length, const Layout& l) {
    return picture_file(width, length,
                        numbered_rows(length, static_cast<std::uint16_t>((width + 7) / 8)), l);
}

} // namespace

// Diagonal bands 64 pixels wide, white on black, stored white-is-zero.
int write_pattern(std::uint16_t width, std::uint16_t length, std::uint32_t rows_per_strip,
                  const std::string& path) {
    const std::size_t bpr = (width + 7) / 8;
    // The loop below only sets bits, so the pixels it passes over rely on these bytes starting at
    // zero.
    Bytes rows(bpr * length);
    // Row 0 has columns 0 to 63 set and 64 to 127 clear; row 1 changes at column 63, so the bands
    // move one pixel left with each row. The leftmost pixel is the top bit: x = 10 sets 0x20 in
    // byte 1.
    for (std::size_t r = 0; r < length; ++r)
        for (std::size_t x = 0; x < width; ++x)
            if ((x + r) / 64 % 2 == 0)
                rows[r * bpr + x / 8] |= static_cast<std::uint8_t>(0x80 >> x % 8);
    Layout l = layout(false, rows_per_strip, LONG, LONG);
    l.photometric = 0;
    write_file(path, picture_file(width, length, rows, l));
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--picture")
        return write_pattern(static_cast<std::uint16_t>(std::stoul(argv[2])),
                             static_cast<std::uint16_t>(std::stoul(argv[3])),
                             static_cast<std::uint32_t>(std::stoul(argv[4])), argv[5]);
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: viewer_write_fixtures DIRECTORY\n"
                     "       viewer_write_fixtures --picture WIDTH LENGTH ROWS_PER_STRIP FILE\n");
        return 2;
    }
    const std::string dir = argv[1];
    auto put = [&](const char* name, const Bytes& bytes) { write_file(dir + "/" + name, bytes); };

    put("ii-one-strip.tif", numbered(64, 16, layout(false, 0, LONG, LONG)));
    put("mm-one-strip-short.tif", numbered(64, 16, layout(true, 0, SHORT, SHORT)));
    put("ii-strips-short.tif", numbered(24, 40, layout(false, 4, SHORT, SHORT)));
    put("mm-strips-short.tif", numbered(24, 40, layout(true, 4, LONG, SHORT)));
    // 40 rows at 20 a strip make two strips, and two SHORT values are four bytes, which just fill
    // the value field of a TIFF entry.
    put("mm-two-strips-in-field.tif", numbered(24, 40, layout(true, 20, SHORT, SHORT)));
    put("cga-300-rows.tif", numbered(16, 300, layout(false, 8, LONG, LONG)));
    put("herc-400-rows.tif", numbered(16, 400, layout(true, 50, LONG, SHORT)));
    put("tall-1200-rows.tif", numbered(8, 1200, layout(false, 3, LONG, SHORT)));
    // 20 rows at 3 a strip make seven strips, the last of only 2 rows.
    Layout backwards = layout(false, 3, LONG, SHORT);
    backwards.strips_backwards = true;
    put("backwards.tif", numbered(16, 20, backwards));
    Layout partial = layout(true, 0, LONG, LONG);
    partial.strip_rows = {3, 2};
    // A row of 32 pixels is 4 bytes, so 2 extra bytes are half a row.
    partial.extra_bytes_last_strip = 2;
    partial.photometric = -1;
    put("partial-row.tif", numbered(32, 5, partial));
    Layout few = layout(false, 0, LONG, LONG);
    few.strip_rows = {3, 3}; // 300 rows on CGA drop every third, and only six are stored
    put("six-of-300-rows.tif", numbered(16, 300, few));
    Layout packed = layout(false, 2, LONG, LONG);
    packed.compression = 2;
    put("compression-2.tif", numbered(16, 4, packed));
    put("zero-strips.tif",
        directory_file(false, {short_entry(false, 256, 16), short_entry(false, 257, 4),
                               offset_entry(false, 273, LONG, 0, 100)}));
    // 40000 does not fit a signed 16-bit number, 0x10001 does not fit 16 bits at all, and tag 256
    // stands before 254, though TIFF sorts its entries. Tags 305 and 306, text in TIFF, are SHORT
    // here.
    put("tags.tif",
        directory_file(true, {short_entry(true, 256, 40000), long_entry(true, 254, 0x10001),
                              short_entry(true, 305, 1), short_entry(true, 306, 1),
                              offset_entry(true, 269, ASCII, 22, 3202)}));
    // The little-endian directory offset is 0x1000, or 4096, in a file of 8 bytes.
    put("directory-past-end.tif", {0x49, 0x49, 0x2A, 0x00, 0x00, 0x10, 0x00, 0x00});
    // Ends after the byte-order mark, before the number 42 and the directory offset.
    put("mark-only.tif", {0x49, 0x49});
    return 0;
}
