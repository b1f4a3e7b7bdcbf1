/*
 * Lays out a one-bit picture as a TIFF file in memory, and writes byte strings to disk. gtd_bytes
 * works out where every part will lie before it appends anything, because the directory at the
 * front has to name positions further on; header, directory, tables and pixels must then follow in
 * just that order. write_file knows nothing of the format: it takes finished bytes.
 */
#include "tools/mklang/tiff_writer.h"

#include "pc/host/little_endian.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace mklang {

using pc::little_endian::put16;
using pc::little_endian::put32;

namespace {

enum : unsigned { type_short = 3, type_long = 4 };

void entry(std::string& out, unsigned tag, unsigned type, std::uint32_t count,
           std::uint32_t value) {
    put16(out, tag);
    put16(out, type);
    put32(out, count);
    // A SHORT fills only the first two bytes of the four-byte value field; the two zero bytes keep
    // the entry 12 bytes long.
    if (type == type_short) {
        put16(out, value);
        put16(out, 0);
    } else {
        put32(out, value);
    }
}

} // namespace

std::string gtd_bytes(const Bitmap& picture) {
    const std::uint32_t row_bytes = static_cast<std::uint32_t>(picture.bytes_per_row());
    const std::uint32_t rows = static_cast<std::uint32_t>(picture.height);
    // Rounds up so that a shorter last strip counts: 40 rows give (40 + 15) / 16 = 3 strips, the
    // last of 8 rows.
    const std::uint32_t strips = (rows + gtd_rows_per_strip - 1) / gtd_rows_per_strip;
    constexpr unsigned entries = 10;
    const std::uint32_t ifd_offset = 8;
    // 8 + 2 + 10 * 12 + 4 = 134. With 3 strips the counts then start at 146 and the pixels at 158.
    // An entry added below must be counted in `entries`, or all these offsets are wrong.
    const std::uint32_t offsets_table = ifd_offset + 2 + entries * 12 + 4;
    const std::uint32_t counts_table = offsets_table + 4 * strips;
    const std::uint32_t data = counts_table + 4 * strips;
    // One strip keeps its offset in the entry itself, as TIFF has it.
    const std::uint32_t offsets_value = strips == 1 ? data : offsets_table;
    const std::uint32_t counts_value = strips == 1 ? row_bytes * rows : counts_table;

    std::string out = "II";
    put16(out, 42);
    put32(out, ifd_offset);
    put16(out, entries);
    entry(out, 256, type_short, 1, static_cast<std::uint32_t>(picture.width)); // ImageWidth
    entry(out, 257, type_short, 1, rows);                                      // ImageLength
    entry(out, 258, type_short, 1, 1);                                         // BitsPerSample
    entry(out, 259, type_short, 1, 1);                                         // Compression
    entry(out, 262, type_short, 1, 0);                 // PhotometricInterpretation: white is zero
    entry(out, 273, type_long, strips, offsets_value); // StripOffsets
    entry(out, 277, type_short, 1, 1);                 // SamplesPerPixel
    entry(out, 278, type_long, 1, gtd_rows_per_strip); // RowsPerStrip
    entry(out, 279, type_long, strips, counts_value);  // StripByteCounts
    entry(out, 284, type_short, 1, 1);                 // PlanarConfiguration
    put32(out, 0);                                     // no next directory
    if (strips > 1) {
        for (std::uint32_t s = 0; s < strips; ++s)
            put32(out, data + s * gtd_rows_per_strip * row_bytes);
        for (std::uint32_t s = 0; s < strips; ++s) {
            std::uint32_t strip_rows =
                std::min<std::uint32_t>(gtd_rows_per_strip, rows - s * gtd_rows_per_strip);
            put32(out, strip_rows * row_bytes);
        }
    } else {
        out.resize(data); // the tables are not needed: keep the data where the entries say
    }
    for (std::uint8_t byte : picture.bits) out += static_cast<char>(~byte & 0xFF);
    return out;
}

bool write_file(const std::string& path, const std::string& bytes, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so a disk that fills up at the last moment is
    // noticed by the test below.
    if (out) out.close();
    if (!out) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace mklang
