/*
 * Turns the adapter's screen into a packed Picture, then into a frame holding only the rows that
 * differ from an earlier one. take_picture picks the depth from the colours it finds; encode_frame
 * gathers neighbouring changed rows into runs and compresses them together. Neither keeps state:
 * the caller holds the earlier picture and passes it in.
 */
#include "pc/browser/serve_frames.h"

#include "pc/host/little_endian.h"
#include "pc/monitor/render.h"

#include <atomic>
#include <cstring>
#include <zlib.h>

namespace pc::serve {
namespace {

int colour_index(std::uint32_t rgb) {
    for (int i = 0; i < 16; ++i)
        if (render::palette[i] == rgb) return i;
    return 15; // render draws nothing else
}

using little_endian::put16;
using little_endian::put32;

} // namespace

std::shared_ptr<const Picture> take_picture(const AdapterFile& a) {
    auto p = std::make_shared<Picture>();
    // Read before the screen is drawn: a change that comes during the drawing leaves the counter
    // behind the picture, not ahead of it.
    p->changes = a.changes.load();
    render::Image img = render::with_aspect(render::screen(a));
    p->width = img.width;
    p->height = img.height;
    bool two_colours = true;
    for (std::uint32_t px : img.pixels)
        if (px != 0x000000 && px != 0xFFFFFF) {
            two_colours = false;
            break;
        }
    p->bits = two_colours ? 1 : 4;
    p->rows.assign(p->row_bytes() * static_cast<std::size_t>(p->height), 0);
    std::uint8_t* out = p->rows.data();
    const std::size_t n = img.pixels.size();
    if (two_colours) {
        // Pixel 10 goes to byte 1 as 0x80 >> 2 = 0x20. The index runs on across rows without
        // padding, so rows match row_bytes() only while width * bits is a multiple of 8.
        for (std::size_t i = 0; i < n; ++i)
            if (img.pixels[i]) out[i >> 3] |= static_cast<std::uint8_t>(0x80 >> (i & 7));
    } else {
        for (std::size_t i = 0; i < n; ++i)
            out[i >> 1] |=
                static_cast<std::uint8_t>(colour_index(img.pixels[i]) << ((i & 1) ? 0 : 4));
    }
    return p;
}

std::string encode_frame(const Picture* before, const Picture& now) {
    const std::size_t row_bytes = now.row_bytes();
    // When whole is set, the memcmp below is skipped, so a null or differently sized before is not
    // read there.
    bool whole = !before || before->width != now.width || before->height != now.height ||
                 before->bits != now.bits;
    std::vector<std::pair<int, int>> runs; // first row, count
    for (int y = 0; y < now.height; ++y) {
        const std::uint8_t* row = now.rows.data() + row_bytes * y;
        bool changed = whole || std::memcmp(row, before->rows.data() + row_bytes * y, row_bytes);
        if (!changed) continue;
        // A row just after the last run lengthens it: changed rows 3, 4, 5 and 9 give the runs (3,
        // 3) and (9, 1).
        if (!runs.empty() && runs.back().first + runs.back().second == y)
            ++runs.back().second;
        else
            runs.emplace_back(y, 1);
    }
    if (runs.empty()) return {};

    std::vector<std::uint8_t> plain;
    for (auto [first, count] : runs)
        plain.insert(plain.end(), now.rows.begin() + static_cast<long>(row_bytes * first),
                     now.rows.begin() + static_cast<long>(row_bytes * (first + count)));
    // An upper bound at first; compress2 replaces it with the size really used, and only that many
    // bytes are appended to the frame.
    uLongf packed_size = compressBound(static_cast<uLong>(plain.size()));
    std::vector<std::uint8_t> packed(packed_size);
    // Level 6: a whole phrase screen in about a millisecond, within a few per cent of level 9.
    compress2(packed.data(), &packed_size, plain.data(), static_cast<uLong>(plain.size()), 6);

    std::string out;
    out += static_cast<char>(frame_screen);
    out += static_cast<char>(now.bits);
    put16(out, static_cast<std::uint32_t>(now.width));
    put16(out, static_cast<std::uint32_t>(now.height));
    put32(out, now.changes);
    put16(out, static_cast<std::uint32_t>(runs.size()));
    for (auto [first, count] : runs) {
        put16(out, static_cast<std::uint32_t>(first));
        put16(out, static_cast<std::uint32_t>(count));
    }
    out.append(reinterpret_cast<const char*>(packed.data()), packed_size);
    return out;
}

} // namespace pc::serve
