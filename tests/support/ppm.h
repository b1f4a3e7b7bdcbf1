// Pictures as ImageMagick writes them for a test to compare (binary PPM, P6, 8 bits a
// channel): the window's tests grab the display this way, the terminal's convert what the
// terminal drew.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

struct Ppm {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels; // 0xRRGGBB, row after row
};

// False when `data` is not such a picture, or a short one.
inline bool parse_ppm(const std::string& data, Ppm& p) {
    std::istringstream in(data);
    std::string magic;
    int max = 0;
    in >> magic >> p.width >> p.height >> max;
    if (magic != "P6" || max != 255 || p.width <= 0 || p.height <= 0) return false;
    in.get();
    const auto start = static_cast<std::size_t>(in.tellg());
    const std::size_t n = static_cast<std::size_t>(p.width) * p.height;
    if (data.size() < start + 3 * n) return false;
    p.pixels.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(data[start + 3 * i + k]); };
        p.pixels[i] = static_cast<std::uint32_t>(b(0) << 16 | b(1) << 8 | b(2));
    }
    return true;
}

} // namespace test_support
