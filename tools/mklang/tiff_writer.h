// Picture files (.gtd): uncompressed one-bit little-endian TIFF, PhotometricInterpretation 0
// (white is zero), in strips of 16 rows whose offset and byte-count tables are both LONG.
//
// libtiff would store the byte counts of such small strips as SHORT, and the viewer reads both
// tables as 4-byte entries whatever their type, so the file is laid out here; the tests read
// it back through libtiff.
#pragma once

#include "tools/mklang/bitmap.h"

#include <string>

namespace mklang {

constexpr int gtd_rows_per_strip = 16;

// Ink is stored as 0 bits (white under white-is-zero), the rest as 1: the viewer inverts
// white-is-zero rows, so ink reaches video memory as set, lit bits.
std::string gtd_bytes(const Bitmap& picture);

bool write_file(const std::string& path, const std::string& bytes, std::string& error);

} // namespace mklang
