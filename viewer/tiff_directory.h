// The TIFF header and first directory: numbers in the header's byte order, the tag names of
// the dump, and the values the viewer needs to find and size the rows.
#pragma once

#include "viewer/viewer_state.h"

#include <cstdint>
#include <cstdio>

inline constexpr std::uint16_t order_little = 0x4949; // "II"
inline constexpr std::uint16_t order_big = 0x4D4D;    // "MM"
inline constexpr std::uint16_t type_short = 3;
inline constexpr std::uint16_t type_long = 4;

enum class DirectoryOutcome { directory_read, not_tiff, bad_version };

// Numbers from already-read bytes (b[0] first in the file), in the given byte order.
std::uint16_t decode_u16(const std::uint8_t* b, std::uint16_t byte_order);
std::uint32_t decode_u32(const std::uint8_t* b, std::uint16_t byte_order);

// The next two or four bytes of the file; a byte past the end reads as 0xFF.
std::uint16_t read_u16(const TiffInfo& tiff, std::FILE* file);
std::uint32_t read_u32(const TiffInfo& tiff, std::FILE* file);

std::uint16_t bytes_for_width(std::uint16_t width);

// The stored name of a tag, or "BadTag".
const char* tag_name(std::uint16_t tag);

// Bytes of one value of a TIFF field type; 0 for a type TIFF does not define.
unsigned type_size(std::uint16_t type);

// Reads one 12-byte entry, prints its dump line when show_tags is set, applies it to tiff.
void read_directory_entry(ViewerState& v, std::FILE* file);

// Reads the header and every entry of the first directory.
DirectoryOutcome read_picture_directory(ViewerState& v, std::FILE* file);
