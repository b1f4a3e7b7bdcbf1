// Segmented addresses into the picture buffer, which may be larger than one 64 KB segment:
// the write position is moved by paragraph arithmetic, never by plain offset arithmetic.
#pragma once

#include "viewer/viewer_state.h"

#include <cstdint>

// The address n bytes further on: segment s + o / 16 + n / 16, offset o % 16 + n % 16
// (always below 31).
FarPointer advance_far_pointer(FarPointer address, std::uint32_t n);

// Whole paragraphs of the offset moved into the segment, leaving an offset below 16.
FarPointer normalise_far_pointer(FarPointer address);

// segment * 16 + offset.
std::uint64_t linear_address(FarPointer address);

// The bytes at the address, or nullptr when [address, address + length) leaves the block.
std::uint8_t* far_address(const PictureBuffer& buffer, FarPointer address, std::uint32_t length);
