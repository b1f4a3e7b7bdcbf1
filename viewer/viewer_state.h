// The viewer's one state record and the records it holds: the picture's header and directory
// values, the strip tables, the picture buffer with its segmented write position, and the
// geometry of the graphics mode in use.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// One 12-byte directory entry as read.
struct DirectoryEntry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::int32_t count = 0; // the 4-byte count as stored
    // The values themselves (their first two bytes, sign-extended) when the field holds them
    // and the type is not LONG; otherwise the whole 4-byte field.
    std::int32_t value = 0;
    bool values_in_field = false; // the field holds the values rather than their offset
    std::uint8_t field[4] = {};   // the raw value field, in file order
};

// Where one of the two strip tables (positions, byte counts) stands.
struct StripTable {
    std::uint16_t type = 0;     // 3 SHORT: 2-byte entries; any other type: 4-byte entries
    std::uint32_t count = 0;    // entries the directory gives
    std::uint32_t position = 0; // file offset of the table when it is not in the field
    bool in_field = false;      // the entries stand in the directory entry's value field
    std::uint8_t field[4] = {};
};

struct TiffInfo {
    std::uint16_t image_width = 0;
    std::uint16_t image_length = 0;
    std::uint16_t bytes_per_row = 0;
    std::uint16_t byte_order = 0; // 0x4949 little-endian; anything else big-endian
    std::uint16_t version = 0;
    std::uint16_t entry_count = 0;
    std::uint16_t subfile_type = 0;
    std::uint16_t samples_per_pixel = 0;
    std::uint16_t planar_configuration = 0;
    std::uint16_t compression = 1;
    std::uint16_t photometric = 0;
    std::uint32_t directory_offset = 0;
    std::uint32_t new_subfile_type = 0;
    std::uint32_t rows_per_strip = 0;
    std::uint32_t strip_offsets = 0;
    std::uint32_t strip_count = 0;
    std::uint32_t strip_byte_counts = 0;
    std::uint32_t picture_size = 0;
    StripTable offset_table;
    StripTable byte_count_table;
};

// A segmented address into the picture buffer: linear position segment * 16 + offset from
// the start of the block. The segment is wider than a real one so that a block of any
// picture_size (up to 65535 x 8192 bytes) can be addressed with the same arithmetic.
struct FarPointer {
    std::uint32_t segment = 0;
    std::uint16_t offset = 0;
};

// The one heap block that holds every row of the picture.
struct PictureBuffer {
    std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
};

inline constexpr int max_screen_lines = 600;

struct ScreenLayout {
    std::uint16_t video_segment = 0;
    std::uint16_t bytes_per_line = 0;
    std::uint16_t screen_width = 0;
    std::uint16_t screen_height = 0;
    std::uint16_t line_start[max_screen_lines] = {};
};

// display_class values.
inline constexpr std::uint16_t class_cga = 0;
inline constexpr std::uint16_t class_hercules = 1;
inline constexpr std::uint16_t class_other = 2;

// The part of the picture buffer that the screen copy shows: the first `rows` stored rows, and
// of each its first `bytes` bytes. The loader reads nothing for the rest. Unless the driver
// narrows it to the screen, it is the whole buffer.
struct ShownPart {
    std::uint16_t rows = 0xFFFF;
    std::uint16_t bytes = 0xFFFF;
};

struct ViewerState {
    std::string file_name;
    std::uint16_t show_tags = 0;
    PictureBuffer picture_buffer;
    TiffInfo tiff;
    std::uint16_t display_class = class_other;
    ScreenLayout layout;
    ShownPart shown;
    std::uint64_t bytes_read = 0; // bytes of the picture file that loading read
    std::FILE* out = stdout;      // where messages go; tests point it elsewhere
};
