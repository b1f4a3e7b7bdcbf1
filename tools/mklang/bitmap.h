// A one-bit picture as mklang draws it: rows of whole bytes, most significant bit leftmost,
// a set bit is ink, which the screen shows as a lit (white) pixel on black.
#pragma once

#include <cstdint>
#include <vector>

namespace mklang {

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bits;

    int bytes_per_row() const { return (width + 7) / 8; }
    bool ink(int x, int y) const {
        return bits[static_cast<std::size_t>(y * bytes_per_row() + x / 8)] & (0x80 >> (x % 8));
    }
    void set_ink(int x, int y) {
        bits[static_cast<std::size_t>(y * bytes_per_row() + x / 8)] |=
            static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
};

inline Bitmap blank_bitmap(int width, int height) {
    Bitmap b;
    b.width = width;
    b.height = height;
    b.bits.assign(static_cast<std::size_t>(b.bytes_per_row() * height), 0);
    return b;
}

} // namespace mklang
