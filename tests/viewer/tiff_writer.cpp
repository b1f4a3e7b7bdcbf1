/*
 * Builds TIFF files as byte vectors in either byte order, including ones with odd or misleading
 * entries. The entry makers encode a value into the four-byte field, and directory_file puts the
 * header, the data and the directory together. picture_file cuts rows into strips, collects them
 * and their tables as data, and ends by calling directory_file. Data starts right behind the
 * 8-byte header, so position p in it is file offset 8 + p. Entries and file must be given the same
 * byte order, since the field is encoded before the file exists.
 */
#include "tests/viewer/tiff_writer.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace tiffw {

void put16(Bytes& b, bool big_endian, std::uint16_t v) {
    const std::uint8_t hi = static_cast<std::uint8_t>(v >> 8), lo = static_cast<std::uint8_t>(v);
    if (big_endian)
        b.insert(b.end(), {hi, lo});
    else
        b.insert(b.end(), {lo, hi});
}

// 0x12345 becomes 00 01 23 45 big-endian and 45 23 01 00 little-endian.
void put32(Bytes& b, bool big_endian, std::uint32_t v) {
    if (big_endian) {
        put16(b, true, static_cast<std::uint16_t>(v >> 16));
        put16(b, true, static_cast<std::uint16_t>(v));
    } else {
        put16(b, false, static_cast<std::uint16_t>(v));
        put16(b, false, static_cast<std::uint16_t>(v >> 16));
    }
}

namespace {

// f must hold at least four bytes; exactly four are copied.
RawEntry entry_with(std::uint16_t tag, std::uint16_t type, std::uint32_t count, const Bytes& f) {
    RawEntry e{tag, type, count, {0, 0, 0, 0}};
    std::copy(f.begin(), f.begin() + 4, e.field);
    return e;
}

void put_entry(Bytes& b, bool big_endian, const RawEntry& e) {
    put16(b, big_endian, e.tag);
    put16(b, big_endian, e.type);
    put32(b, big_endian, e.count);
    // The field is already in the file's byte order and goes in unconverted, which completes the
    // entry's 12 bytes.
    b.insert(b.end(), e.field, e.field + 4);
}

// Overwrites four bytes in place without growing b, so at + 4 must not exceed its size.
void set32(Bytes& b, std::size_t at, bool big_endian, std::uint32_t v) {
    Bytes n;
    put32(n, big_endian, v);
    std::copy(n.begin(), n.end(), b.begin() + static_cast<long>(at));
}

// A table of `values` of `type`: in the value field when it fits, else appended to `data`
// (at a file offset of 8 + its position there).
RawEntry table_entry(bool big_endian, std::uint16_t tag, std::uint16_t type,
                     const std::vector<std::uint32_t>& values, Bytes& data) {
    Bytes v;
    for (std::uint32_t x : values) {
        // SHORT values are cut to 16 bits; any other type is written as 32-bit numbers.
        if (type == SHORT)
            put16(v, big_endian, static_cast<std::uint16_t>(x));
        else
            put32(v, big_endian, x);
    }
    const auto count = static_cast<std::uint32_t>(values.size());
    // One LONG or two SHORTs fit in the field, filled up with zeros behind them. Three SHORTs take
    // 6 bytes and go to data.
    if (v.size() <= 4) {
        v.resize(4, 0);
        return entry_with(tag, type, count, v);
    }
    // Keeps the table at an even file offset: with 151 bytes of data one zero is added and the
    // offset is 8 + 152 = 160.
    if (data.size() % 2) data.push_back(0);
    const auto offset = static_cast<std::uint32_t>(8 + data.size());
    data.insert(data.end(), v.begin(), v.end());
    return offset_entry(big_endian, tag, type, count, offset);
}

} // namespace

RawEntry short_entry(bool big_endian, std::uint16_t tag, std::uint16_t value, std::uint32_t count) {
    // The value comes first and the zeros after it in both byte orders. Only one value is stored,
    // whatever count says.
    Bytes f;
    put16(f, big_endian, value);
    put16(f, big_endian, 0);
    return entry_with(tag, SHORT, count, f);
}

RawEntry long_entry(bool big_endian, std::uint16_t tag, std::uint32_t value, std::uint32_t count) {
    Bytes f;
    put32(f, big_endian, value);
    return entry_with(tag, LONG, count, f);
}

// Neither type nor offset is checked, so tests can point an entry beyond the file or give it an
// undefined type.
RawEntry offset_entry(bool big_endian, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                      std::uint32_t offset) {
    Bytes f;
    put32(f, big_endian, offset);
    return entry_with(tag, type, count, f);
}

Bytes directory_file(bool big_endian, const std::vector<RawEntry>& entries, const Bytes& data,
                     std::uint16_t version) {
    Bytes b;
    b.push_back(big_endian ? 'M' : 'I');
    b.push_back(big_endian ? 'M' : 'I');
    put16(b, big_endian, version);
    // Holds the place of the directory offset, which is known only once the data is in and is
    // filled in by set32 below.
    put32(b, big_endian, 0);
    b.insert(b.end(), data.begin(), data.end());
    if (b.size() % 2) b.push_back(0);
    set32(b, 4, big_endian, static_cast<std::uint32_t>(b.size()));
    put16(b, big_endian, static_cast<std::uint16_t>(entries.size()));
    for (const RawEntry& e : entries) put_entry(b, big_endian, e);
    put32(b, big_endian, 0); // no next directory
    return b;
}

Bytes picture_file(std::uint16_t width, std::uint16_t length, const Bytes& rows,
                   const Layout& layout) {
    const bool be = layout.big_endian;
    const std::uint32_t bpr = (width + 7u) / 8u;
    if (rows.size() != static_cast<std::size_t>(bpr) * length)
        throw std::invalid_argument("rows do not match the picture size");
    std::vector<std::uint32_t> strip_rows = layout.strip_rows;
    if (strip_rows.empty()) {
        // With 10 rows and 4 per strip the strips get 4, 4 and 2 rows. per is 0 only for a picture
        // without rows, and then the loop doesn't run.
        const std::uint32_t per = layout.rows_per_strip ? layout.rows_per_strip : length;
        for (std::uint32_t r = 0; r < length; r += per)
            strip_rows.push_back(std::min(per, length - r));
        // A picture without rows still gets one empty strip, so its tables have an entry.
        if (strip_rows.empty()) strip_rows.push_back(0);
    }
    // The strips' bytes, each with its byte count.
    std::vector<Bytes> strips;
    std::size_t next_row = 0;
    for (std::size_t s = 0; s < strip_rows.size(); ++s) {
        // strip_rows may ask for more rows than the picture has. The clamps keep the copy inside
        // rows and the resize below adds zeros: two strips of 6 rows over 10 rows give the second
        // one 4 real rows and 2 of zeros.
        const std::size_t from = std::min(rows.size(), next_row * bpr);
        const std::size_t n = static_cast<std::size_t>(strip_rows[s]) * bpr;
        Bytes strip(rows.begin() + static_cast<long>(from),
                    rows.begin() + static_cast<long>(std::min(rows.size(), from + n)));
        strip.resize(n, 0);
        // The extra bytes become part of the strip, so its byte count includes them.
        if (s + 1 == strip_rows.size()) strip.resize(n + layout.extra_bytes_last_strip, 0x55);
        strips.push_back(strip);
        next_row += strip_rows[s];
    }
    Bytes data;
    std::vector<std::uint32_t> offsets(strips.size()), counts(strips.size());
    for (std::size_t k = 0; k < strips.size(); ++k) {
        // Only the place in the file is reversed. With three strips, strip 2 is stored first, at
        // offset 8, but the tables stay indexed by s in picture order.
        const std::size_t s = layout.strips_backwards ? strips.size() - 1 - k : k;
        offsets[s] = static_cast<std::uint32_t>(8 + data.size());
        counts[s] = static_cast<std::uint32_t>(strips[s].size());
        data.insert(data.end(), strips[s].begin(), strips[s].end());
    }
    std::vector<RawEntry> entries;
    entries.push_back(short_entry(be, 256, width));
    entries.push_back(short_entry(be, 257, length));
    entries.push_back(short_entry(be, 258, 1));
    // A negative value leaves the tag out, so a reader has to fall back on its start value.
    if (layout.compression >= 0)
        entries.push_back(short_entry(be, 259, static_cast<std::uint16_t>(layout.compression)));
    if (layout.photometric >= 0)
        entries.push_back(short_entry(be, 262, static_cast<std::uint16_t>(layout.photometric)));
    // table_entry may append to data, so both tables have to be made after the strips are stored
    // and before directory_file copies data.
    entries.push_back(table_entry(be, 273, layout.offsets_type, offsets, data));
    entries.push_back(short_entry(be, 277, 1));
    const std::uint32_t per = layout.rows_per_strip ? layout.rows_per_strip : length;
    entries.push_back(short_entry(be, 278, static_cast<std::uint16_t>(per)));
    entries.push_back(table_entry(be, 279, layout.counts_type, counts, data));
    return directory_file(be, entries, data);
}

Bytes numbered_rows(std::uint16_t length, std::uint16_t bytes_per_row) {
    Bytes rows(static_cast<std::size_t>(length) * bytes_per_row);
    for (std::size_t r = 0; r < length; ++r)
        for (std::size_t c = 0; c < bytes_per_row; ++c) {
            // The first two bytes carry the row number, so a misplaced row can be recognised: row
            // 300 begins with 1, 44 and then 79. With a single byte per row only the high byte is
            // left, and rows 0 to 255 look alike.
            std::uint8_t v = static_cast<std::uint8_t>(r * 7 + c * 13 + 1);
            if (c == 0) v = static_cast<std::uint8_t>(r >> 8);
            if (c == 1) v = static_cast<std::uint8_t>(r);
            rows[r * bytes_per_row + c] = v;
        }
    return rows;
}

void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    // A failed open also makes the write fail, so this one check covers both.
    if (!f) throw std::runtime_error("cannot write " + path);
}

} // namespace tiffw
