#include "pc/monitor/render.h"

#include "pc/hardware/cp437.h"
#include "pc/hardware/font.h"
#include "pc/hardware/modes.h"

#include <cstring>

namespace pc::render {
namespace {

const std::uint8_t* segment_base(const AdapterFile& a, std::uint16_t segment) {
    return a.memory + (segment * 16u - video_memory_base);
}

void render_graphics(const AdapterFile& a, const ModeGeometry& g, Image& img) {
    const std::uint8_t* base = segment_base(a, g.segment);
    for (int y = 0; y < g.height; ++y) {
        const std::uint8_t* line = base + line_offset(g, y);
        std::uint32_t* out = &img.pixels[static_cast<std::size_t>(y) * g.width];
        for (int x = 0; x < g.width; ++x)
            out[x] = (line[x >> 3] >> (7 - (x & 7)) & 1) ? 0xFFFFFF : 0x000000;
    }
}

void render_text(const AdapterFile& a, const ModeGeometry& g, Image& img) {
    const std::uint8_t* base = segment_base(a, g.segment);
    for (int row = 0; row < g.rows; ++row)
        for (int col = 0; col < g.cols; ++col) {
            const std::uint8_t* cell = base + 2 * (row * g.cols + col);
            std::uint8_t attr = cell[1];
            std::uint32_t fg = palette[attr & 0x0F], bg = palette[(attr >> 4) & 0x07];
            const std::uint8_t* glyph = font::glyph(cell[0], g.cell_h);
            for (int r = 0; r < g.cell_h; ++r) {
                std::uint32_t* out =
                    &img.pixels[static_cast<std::size_t>(row * g.cell_h + r) * g.width +
                                col * g.cell_w];
                for (int x = 0; x < 8; ++x) out[x] = (glyph[r] >> (7 - x) & 1) ? fg : bg;
            }
        }
}

} // namespace

Image screen(const AdapterFile& a) {
    const ModeGeometry& g = shown_geometry(a);
    Image img;
    img.width = g.width;
    img.height = g.height;
    img.pixels.assign(static_cast<std::size_t>(g.width) * g.height, 0);
    if (g.graphics)
        render_graphics(a, g, img);
    else
        render_text(a, g, img);
    return img;
}

Image with_aspect(const Image& img) {
    Image out;
    out.width = img.width;
    out.height = img.width * 3 / 4;
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y) {
        int sy = y * img.height / out.height;
        std::memcpy(&out.pixels[static_cast<std::size_t>(y) * out.width],
                    &img.pixels[static_cast<std::size_t>(sy) * img.width],
                    sizeof(std::uint32_t) * img.width);
    }
    return out;
}

std::string text(const AdapterFile& a) {
    const ModeGeometry* bios = mode_geometry(a.bios_mode);
    const ModeGeometry& g = bios ? *bios : shown_geometry(a);
    std::string out;
    for (int row = 0; row < g.rows; ++row) {
        std::string line(static_cast<std::size_t>(g.cols), ' ');
        for (int col = 0; col < g.cols; ++col) {
            line[col] = static_cast<char>(
                g.graphics ? a.text_layer[row][col]
                           : segment_base(a, g.segment)[2 * (row * g.cols + col)]);
        }
        out += cp437::to_utf8(line);
        out += '\n';
    }
    return out;
}

} // namespace pc::render
