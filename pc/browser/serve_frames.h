// The screen as the browser page gets it: the 4:3 picture of `pcscreen shot --aspect` in
// colour indices, and the binary frames that carry the rows that changed since the page's
// last frame. The page keeps the picture; a frame updates it.
//
// A frame: byte 0 = 1, byte 1 = bits per pixel (1: black and white, 4: the 16 text colours),
// width and height (16 bits each), the change counter it shows (32 bits), the number of row
// runs (16 bits), each run's first row and row count (16 bits each); all little-endian. Then
// the packed rows of every run, one after the other, compressed with zlib (the browser's
// DecompressionStream "deflate" reads it). Pixels are packed high bits first.
#pragma once

#include "pc/hardware/adapter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pc::serve {

struct Picture {
    int width = 0, height = 0;
    int bits = 1;                   // 1 or 4 bits per pixel
    std::vector<std::uint8_t> rows; // packed, row after row
    std::uint32_t changes = 0;      // the adapter's change counter when it was taken
    std::size_t row_bytes() const { return static_cast<std::size_t>(width) * bits / 8; }
};

// The screen now, as `pcscreen shot --aspect` shows it.
std::shared_ptr<const Picture> take_picture(const AdapterFile& a);

// The frame that turns `before` (nullptr: a page that has nothing yet) into `now`; every row
// when size or depth differ. Empty when nothing changed.
std::string encode_frame(const Picture* before, const Picture& now);

inline constexpr std::uint8_t frame_screen = 1;

} // namespace pc::serve
