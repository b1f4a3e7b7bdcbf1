#include "viewer/tiff_directory.h"

#include <cstring>

namespace {

struct TagName {
    std::uint16_t tag;
    char name[20];
};

// The names the dump shows, in the order they are searched.
constexpr TagName TagNameTable[38] = {
    {255, "SubfileType"},
    {256, "ImageWidth"},
    {257, "ImageLength"},
    {278, "RowsPerStrip"},
    {273, "StripOffsets"},
    {279, "StripByteCounts"},
    {277, "SamplesPerPixel"},
    {258, "BitsPerSample"},
    {284, "PlanarConfiguration"},
    {259, "Compression"},
    {292, "Group3Options"},
    {293, "Group4Options"},
    {266, "FillOrder"},
    {263, "Thresholding"},
    {264, "CellWidth"},
    {265, "CellLength"},
    {280, "MinSampleValue"},
    {281, "MaxSampleValue"},
    {262, "PhotometricInterp"},
    {290, "GrayResponseUnit"},
    {291, "GrayResponseCurve"},
    {300, "ColorResponseUnit"},
    {301, "ColorResponseCurves"},
    {282, "XResolution"},
    {283, "YResolution"},
    {296, "ResolutionUnit"},
    {274, "Orientation"},
    {269, "DocumentName"},
    {285, "PageName"},
    {286, "XPosition"},
    {287, "YPosition"},
    {297, "PageNumber"},
    {270, "ImagDescription"},
    {271, "Make"},
    {272, "Model"},
    {288, "FreeOffsets"},
    {289, "FreeByteCounts"},
    {254, "NewSubfileType"},
};

constexpr std::uint16_t tag_software = 305;

// A byte as the stream's single-byte read gives it: only the low 8 bits count, so the
// end-of-file mark reads as 0xFF. The viewer has one thread: the stream needs no lock.
inline std::uint8_t next_byte(std::FILE* file) {
    return static_cast<std::uint8_t>(getc_unlocked(file));
}

void read_bytes(std::FILE* file, std::uint8_t* b, int n) {
    for (int i = 0; i < n; ++i) b[i] = next_byte(file);
}

std::uint16_t low16(std::int32_t value) {
    return static_cast<std::uint16_t>(value);
}

// A field the viewer keeps 32 bits of: a LONG, or an offset to values elsewhere, is taken
// whole; values held in the field itself give their low 16 bits.
std::uint32_t field_value(const DirectoryEntry& e) {
    if (e.type == type_long || !e.values_in_field) return static_cast<std::uint32_t>(e.value);
    return low16(e.value);
}

// The count by the same rule: a LONG entry, or one whose field is an offset, gives the whole
// count; values held in the field (at most four, or any count of a type TIFF does not
// define) give its low 16 bits.
std::uint32_t field_count(const DirectoryEntry& e) {
    if (e.type == type_long || !e.values_in_field) return static_cast<std::uint32_t>(e.count);
    return low16(e.count);
}

StripTable strip_table(const DirectoryEntry& e) {
    StripTable t;
    t.type = e.type;
    t.count = field_count(e);
    t.position = field_value(e);
    // A LONG table is always read at the offset its field gives, whatever its count, as the
    // viewer always read LONG tables; a table of another type stands in the field when its
    // entries fit there (up to two SHORTs, or one entry of 4 bytes).
    const std::uint64_t entry_size = e.type == type_short ? 2 : 4;
    t.in_field = e.type != type_long && t.count * entry_size <= 4;
    for (int i = 0; i < 4; ++i) t.field[i] = e.field[i];
    return t;
}

// The other tags of the name table, and TIFF's Software tag, are known but change nothing.
bool is_accepted_without_effect(std::uint16_t tag) {
    switch (tag) {
    // clang-format off
    case 258: case 263: case 264: case 265: case 266: case 269: case 270: case 271: case 272:
    case 274: case 280: case 281: case 282: case 283: case 285: case 286: case 287: case 288:
    case 289: case 290: case 291: case 292: case 293: case 296: case 297: case 300: case 301:
    case tag_software: return true;
    // clang-format on
    default: return false;
    }
}

// Applies an entry by its tag; false when the tag is not one the viewer knows.
bool apply_entry(TiffInfo& t, const DirectoryEntry& e) {
    switch (e.tag) {
    case 254: t.new_subfile_type = low16(e.value); return true;
    case 255: t.subfile_type = low16(e.value); return true;
    case 256:
        t.image_width = low16(e.value);
        t.bytes_per_row = bytes_for_width(t.image_width);
        return true;
    case 257: t.image_length = low16(e.value); return true;
    case 259: t.compression = low16(e.value); return true;
    case 262: t.photometric = low16(e.value); return true;
    case 273:
        t.strip_offsets = field_value(e);
        t.strip_count = field_count(e);
        t.offset_table = strip_table(e);
        return true;
    case 277: t.samples_per_pixel = low16(e.value); return true;
    case 278:
        t.rows_per_strip =
            e.type == type_long ? static_cast<std::uint32_t>(e.value) : low16(e.value);
        return true;
    case 279:
        t.strip_byte_counts = field_value(e);
        t.byte_count_table = strip_table(e);
        return true;
    case 284: t.planar_configuration = low16(e.value); return true;
    default: return is_accepted_without_effect(e.tag);
    }
}

} // namespace

std::uint16_t decode_u16(const std::uint8_t* b, std::uint16_t byte_order) {
    if (byte_order == order_little) return static_cast<std::uint16_t>(b[0] | b[1] << 8);
    return static_cast<std::uint16_t>(b[0] << 8 | b[1]);
}

std::uint32_t decode_u32(const std::uint8_t* b, std::uint16_t byte_order) {
    const std::uint32_t b0 = b[0], b1 = b[1], b2 = b[2], b3 = b[3];
    if (byte_order == order_little) return b0 | b1 << 8 | b2 << 16 | b3 << 24;
    return b0 << 24 | b1 << 16 | b2 << 8 | b3;
}

std::uint16_t read_u16(const TiffInfo& tiff, std::FILE* file) {
    std::uint8_t b[2];
    read_bytes(file, b, 2);
    return decode_u16(b, tiff.byte_order);
}

std::uint32_t read_u32(const TiffInfo& tiff, std::FILE* file) {
    std::uint8_t b[4];
    read_bytes(file, b, 4);
    return decode_u32(b, tiff.byte_order);
}

std::uint16_t bytes_for_width(std::uint16_t width) {
    return static_cast<std::uint16_t>(width / 8 + (width % 8 != 0 ? 1 : 0));
}

const char* tag_name(std::uint16_t tag) {
    for (const TagName& row : TagNameTable)
        if (row.tag == tag) return row.name;
    return "BadTag";
}

unsigned type_size(std::uint16_t type) {
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7: return 1; // BYTE, ASCII, SBYTE, UNDEFINED
    case 3:
    case 8: return 2; // SHORT, SSHORT
    case 4:
    case 9:
    case 11:
    case 13: return 4; // LONG, SLONG, FLOAT, IFD
    case 5:
    case 10:
    case 12:
    case 16:
    case 17:
    case 18: return 8;
    default: return 0;
    }
}

namespace {

// Room for the longest line an entry prints.
constexpr std::size_t line_size = 160;

DirectoryEntry read_entry(const TiffInfo& t, std::FILE* file) {
    DirectoryEntry e;
    e.tag = read_u16(t, file);
    e.type = read_u16(t, file);
    // The count is always the 4-byte number TIFF stores. The value field holds the values
    // themselves when they fit in its 4 bytes; then a value that is not a LONG is its first
    // two bytes, sign-extended. Otherwise the field is the 4-byte offset of the values. A
    // type TIFF does not define is read as values in the field.
    e.count = static_cast<std::int32_t>(read_u32(t, file));
    read_bytes(file, e.field, 4);
    const unsigned size = type_size(e.type);
    e.values_in_field =
        size == 0 || static_cast<std::uint64_t>(static_cast<std::uint32_t>(e.count)) * size <= 4;
    if (e.type == type_long || !e.values_in_field)
        e.value = static_cast<std::int32_t>(decode_u32(e.field, t.byte_order));
    else
        e.value = static_cast<std::int16_t>(decode_u16(e.field, t.byte_order));
    return e;
}

// Applies the entry and gives the length of the line it prints, written to `line`: the dump
// line when show_tags is set, else the message for a tag the viewer does not know, or none.
std::size_t apply_and_describe(ViewerState& v, const DirectoryEntry& e, char* line) {
    int n = 0;
    if (v.show_tags)
        n = std::snprintf(line, line_size,
                          "tag:%-20.20s  type:%d  length:%ld  offset:%ld (%lXH) \n",
                          tag_name(e.tag), static_cast<std::int16_t>(e.type),
                          static_cast<long>(e.count), static_cast<long>(e.value),
                          static_cast<unsigned long>(static_cast<std::uint32_t>(e.value)));
    if (!apply_entry(v.tiff, e) && !v.show_tags)
        n = std::snprintf(line, line_size, "Unrecognized Tag %d\n",
                          static_cast<std::int16_t>(e.tag));
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// Past the end of the file every byte reads as 0xFF, so every entry there is the same and
// prints the same line: it is read and applied once, and its line written `count` times, a
// block of copies at a time.
void read_entries_past_end(ViewerState& v, std::FILE* file, std::uint32_t count) {
    char line[line_size];
    const std::size_t n = apply_and_describe(v, read_entry(v.tiff, file), line);
    if (n == 0) return;
    static char block[64 * 1024];
    const std::uint32_t per_block = static_cast<std::uint32_t>(sizeof block / n);
    for (std::uint32_t i = 0; i < per_block && i < count; ++i) std::memcpy(block + i * n, line, n);
    for (std::uint32_t left = count; left > 0;) {
        const std::uint32_t lines = left < per_block ? left : per_block;
        std::fwrite(block, n, lines, v.out);
        left -= lines;
    }
}

} // namespace

void read_directory_entry(ViewerState& v, std::FILE* file) {
    char line[line_size];
    const std::size_t n = apply_and_describe(v, read_entry(v.tiff, file), line);
    if (n > 0) std::fwrite(line, 1, n, v.out);
}

DirectoryOutcome read_picture_directory(ViewerState& v, std::FILE* file) {
    TiffInfo& t = v.tiff;
    t.byte_order = read_u16(t, file);
    if (t.byte_order != order_big && t.byte_order != order_little)
        return DirectoryOutcome::not_tiff;
    t.version = read_u16(t, file);
    if (t.version != 42) return DirectoryOutcome::bad_version;
    t.directory_offset = read_u32(t, file);
    // A failed seek is not noticed: reading goes on from wherever the stream stands.
    (void)std::fseek(file, static_cast<long>(t.directory_offset), SEEK_SET);
    t.entry_count = read_u16(t, file);
    for (std::uint32_t i = 0; i < t.entry_count; ++i) {
        // At the end of the file the stream stays there: the entries left are all alike.
        if (feof_unlocked(file)) {
            read_entries_past_end(v, file, t.entry_count - i);
            break;
        }
        read_directory_entry(v, file);
    }
    return DirectoryOutcome::directory_read;
}
