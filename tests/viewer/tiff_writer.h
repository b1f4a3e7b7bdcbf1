// A small TIFF writer for the viewer's tests: pictures in either byte order, one strip or a
// table of strips with SHORT or LONG tables, and raw directories for the odd cases.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tiffw {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint16_t BYTE = 1, ASCII = 2, SHORT = 3, LONG = 4, RATIONAL = 5;

// One entry as it stands in the file: `field` is the raw 4-byte value field.
struct RawEntry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::uint8_t field[4];
};

// Numbers in the file's byte order.
void put16(Bytes& b, bool big_endian, std::uint16_t v);
void put32(Bytes& b, bool big_endian, std::uint32_t v);

// An entry whose value field holds one SHORT (left-justified) or one LONG.
RawEntry short_entry(bool big_endian, std::uint16_t tag, std::uint16_t value,
                     std::uint32_t count = 1);
RawEntry long_entry(bool big_endian, std::uint16_t tag, std::uint32_t value,
                    std::uint32_t count = 1);
// An entry whose value field is the 4-byte offset of its values (or any other 4-byte number).
RawEntry offset_entry(bool big_endian, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                      std::uint32_t offset);

// Header (mark, version 42 unless told) pointing at a directory of `entries` placed right
// behind `data`, which starts at offset 8.
Bytes directory_file(bool big_endian, const std::vector<RawEntry>& entries, const Bytes& data = {},
                     std::uint16_t version = 42);

struct Layout {
    bool big_endian = false;
    std::uint32_t rows_per_strip = 0;         // 0: one strip
    std::uint16_t offsets_type = LONG;        // type of the StripOffsets table
    std::uint16_t counts_type = LONG;         // type of the StripByteCounts table
    int photometric = 0;                      // -1: no entry
    int compression = 1;                      // -1: no entry
    std::vector<std::uint32_t> strip_rows;    // explicit rows per strip (overrides rows_per_strip)
    std::uint32_t extra_bytes_last_strip = 0; // a partial row at the end of the last strip
    bool strips_backwards = false;            // the last strip first in the file
};

// A picture of `width` x `length` pixels whose rows are `rows` (length x bytes per row).
Bytes picture_file(std::uint16_t width, std::uint16_t length, const Bytes& rows,
                   const Layout& layout);

// Rows of `bytes_per_row` bytes where row i begins with i as a big-endian 16-bit number and
// the rest is a pattern of the row and column.
Bytes numbered_rows(std::uint16_t length, std::uint16_t bytes_per_row);

void write_file(const std::string& path, const Bytes& bytes);

} // namespace tiffw
