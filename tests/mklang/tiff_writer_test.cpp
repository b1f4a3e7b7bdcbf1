// Picture files read back through libtiff, and the directory entries the viewer relies on.
#include "tests/support/scratch_dir.h"
#include "tools/mklang/tiff_writer.h"

#include <gtest/gtest.h>
#include <tiffio.h>

using namespace mklang;

namespace {

// Draws a repeating ink pattern, turns it into file bytes with gtd_bytes and checks them in two
// ways: row by row through libtiff, and by reading directory entries straight from the bytes with
// entry, which rests on u16 and u32. The pattern depends on nothing but the size, so two calls
// give equal bitmaps, as the last test needs.
Bitmap pattern(int width, int height) {
    Bitmap b = blank_bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((x * 7 + y * 3) % 5 == 0) b.set_ink(x, y);
    return b;
}

// Each byte is made unsigned before it is widened: where char is signed, 0xFF would become -1 and
// set all the higher bits.
unsigned u16(const std::string& b, std::size_t at) {
    return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8;
}

std::uint32_t u32(const std::string& b, std::size_t at) {
    return u16(b, at) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16;
}

// The field type and count of a tag in the first directory.
std::pair<unsigned, std::uint32_t> entry(const std::string& file, unsigned tag) {
    std::uint32_t ifd = u32(file, 4);
    for (unsigned i = 0; i < u16(file, ifd); ++i) {
        // Entries of 12 bytes follow the two-byte count; the tag is at offset 0, the type at 2 and
        // the count at 4.
        std::size_t at = ifd + 2 + 12 * i;
        if (u16(file, at) == tag) return {u16(file, at + 2), u32(file, at + 4)};
    }
    return {0, 0};
}

} // namespace

TEST(Gtd, LibtiffReadsTheRowsBackWithInkAsZeroBits) {
    // 154 rows make ten strips, the last with 10 rows; 16 fill one strip exactly; 350 make 22, the
    // last with 14.
    for (int height : {154, 16, 1, 350}) {
        test_support::ScratchDir dir{test_support::ScratchDir::stay};
        Bitmap picture = pattern(640, height);
        std::string path = dir.path() + "/p.gtd", error;
        ASSERT_TRUE(write_file(path, gtd_bytes(picture), error)) << error;

        TIFF* tif = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tif, nullptr);
        std::uint32_t width = 0, length = 0, rows_per_strip = 0;
        // Photometric starts at 9 because the expected value is 0, which a missing tag would
        // otherwise seem to match.
        std::uint16_t bits = 0, photometric = 9, compression = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length);
        TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
        EXPECT_EQ(width, 640u);
        EXPECT_EQ(length, static_cast<std::uint32_t>(height));
        EXPECT_EQ(bits, 1);
        EXPECT_EQ(photometric, PHOTOMETRIC_MINISWHITE);
        EXPECT_EQ(compression, COMPRESSION_NONE);
        EXPECT_EQ(rows_per_strip, 16u);
        EXPECT_EQ(TIFFNumberOfStrips(tif), static_cast<std::uint32_t>((height + 15) / 16));
        // 640 pixels at one bit each are 80 bytes.
        std::vector<std::uint8_t> row(80);
        for (int y = 0; y < height; ++y) {
            ASSERT_EQ(TIFFReadScanline(tif, row.data(), static_cast<std::uint32_t>(y)), 1);
            for (int i = 0; i < 80; ++i)
                ASSERT_EQ(row[i], static_cast<std::uint8_t>(~picture.bits[y * 80 + i]))
                    << "row " << y << " byte " << i;
        }
        TIFFClose(tif);
    }
}

TEST(Gtd, StripTablesAreLong) {
    std::string file = gtd_bytes(pattern(640, 154));
    // The length is given because the signature ends in a zero byte, where a plain literal would
    // stop.
    EXPECT_EQ(file.substr(0, 4), std::string("II\x2A\0", 4));
    EXPECT_EQ(entry(file, 273), std::make_pair(4u, 10u)) << "StripOffsets: LONG, ten strips";
    EXPECT_EQ(entry(file, 279), std::make_pair(4u, 10u)) << "StripByteCounts: LONG";
    EXPECT_EQ(entry(file, 262), std::make_pair(3u, 1u)) << "PhotometricInterpretation";
}

TEST(Gtd, SameBitmapSameBytes) {
    EXPECT_EQ(gtd_bytes(pattern(640, 154)), gtd_bytes(pattern(640, 154)));
    EXPECT_NE(gtd_bytes(pattern(640, 154)), gtd_bytes(pattern(640, 153)));
}
