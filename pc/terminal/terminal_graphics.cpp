#include "pc/terminal/terminal_graphics.h"

#include "pc/monitor/png.h"

#include <chafa.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace pc::terminal {
namespace {

std::string base64(const std::string& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<std::uint8_t>(bytes[i + 2]);
        out += digits[v >> 18 & 63];
        out += digits[v >> 12 & 63];
        out += i + 1 < bytes.size() ? digits[v >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? digits[v & 63] : '=';
    }
    return out;
}

// The picture as a PNG file's bytes (libpng, through a file in memory).
std::string png_bytes(const render::Image& img) {
    int fd = memfd_create("pcscreen-term", MFD_CLOEXEC);
    if (fd < 0) return {};
    std::string error, out;
    if (render::write_png("/proc/self/fd/" + std::to_string(fd), img, error)) {
        lseek(fd, 0, SEEK_SET);
        char buf[65536];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return out;
}

// kitty and iTerm2 take a PNG: a few kilobytes for a screen of two colours, where libchafa
// sends every pixel uncompressed (1.6 MB for 640 x 480).
std::string kitty_bytes(const render::Image& img, int cols, int rows, std::uint32_t id = 0) {
    std::string data = base64(png_bytes(img)), out;
    constexpr std::size_t chunk = 4096;
    for (std::size_t at = 0; at < data.size() || at == 0; at += chunk) {
        bool last = at + chunk >= data.size();
        out += "\x1b_G";
        if (at == 0)
            out += "a=T,f=100," + (id ? "i=" + std::to_string(id) + "," : std::string()) +
                   "q=2,c=" + std::to_string(cols) + ",r=" + std::to_string(rows) + ",";
        out += std::string("m=") + (last ? "0" : "1") + ";" + data.substr(at, chunk) + "\x1b\\";
        if (data.empty()) break;
    }
    return out;
}

std::string iterm_bytes(const render::Image& img) {
    std::string png = png_bytes(img);
    return "\x1b]1337;File=inline=1;size=" + std::to_string(png.size()) +
           ";width=" + std::to_string(img.width) + "px;height=" + std::to_string(img.height) +
           "px;preserveAspectRatio=0:" + base64(png) + "\a";
}

std::vector<guint8> rgba(const render::Image& img) {
    std::vector<guint8> out(static_cast<std::size_t>(img.width) * img.height * 4);
    for (std::size_t i = 0; i < img.pixels.size(); ++i) {
        std::uint32_t p = img.pixels[i];
        out[4 * i] = static_cast<guint8>(p >> 16);
        out[4 * i + 1] = static_cast<guint8>(p >> 8);
        out[4 * i + 2] = static_cast<guint8>(p);
        out[4 * i + 3] = 0xFF;
    }
    return out;
}

// libchafa hands the rows of a canvas to a pool of threads by default. A frame here is a
// part of a screen of two colours: waking the pool costs more than it saves, the more so on a
// busy machine (a sixel phrase change took 12-17 ms to its last byte with the pool, 6 without).
// The bytes are the same either way.
void one_thread() {
    static const bool set = (chafa_set_n_threads(1), true);
    (void)set;
}

ChafaSymbolTags tags_of(Symbols symbols) {
    switch (symbols) {
    case Symbols::sextants:
        return static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID |
                                            CHAFA_SYMBOL_TAG_HALF | CHAFA_SYMBOL_TAG_SEXTANT);
    case Symbols::braille:
        return static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_BRAILLE);
    case Symbols::blocks: break;
    }
    return static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID |
                                        CHAFA_SYMBOL_TAG_HALF | CHAFA_SYMBOL_TAG_QUAD);
}

} // namespace

Symbols symbols_from_environment() {
    const char* v = std::getenv("PCSCREEN_TERMINAL_SYMBOLS");
    if (v && std::strcmp(v, "sextants") == 0) return Symbols::sextants;
    if (v && std::strcmp(v, "braille") == 0) return Symbols::braille;
    return Symbols::blocks;
}

namespace {

// The picture at the symbols' own resolution (2 x 2, 2 x 3 or 2 x 4 dots a cell): a dot is
// lit when a fifth of the pixels it covers are. Strokes of a pixel or two, as in text drawn
// as a picture, stay visible where an average would drop them.
render::Image dots(const render::Image& img, int width, int height) {
    render::Image out;
    out.width = width;
    out.height = height;
    out.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y) {
        int y0 = y * img.height / height, y1 = std::max(y0 + 1, (y + 1) * img.height / height);
        for (int x = 0; x < width; ++x) {
            int x0 = x * img.width / width, x1 = std::max(x0 + 1, (x + 1) * img.width / width);
            int lit = 0, all = 0;
            std::uint32_t colour = 0xFFFFFF;
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx, ++all) {
                    std::uint32_t p = img.pixels[static_cast<std::size_t>(sy) * img.width + sx];
                    if (p != 0) {
                        ++lit;
                        colour = p;
                    }
                }
            if (lit * 5 >= all && lit > 0)
                out.pixels[static_cast<std::size_t>(y) * width + x] = colour;
        }
    }
    return out;
}

int dot_rows(Symbols symbols) {
    return symbols == Symbols::braille ? 4 : symbols == Symbols::sextants ? 3 : 2;
}

} // namespace

void draw_symbols(const render::Image& source, Area area, Symbols symbols, Grid& grid) {
    render::Image img = dots(source, area.width * 2, area.height * dot_rows(symbols));
    one_thread();
    ChafaSymbolMap* map = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(map, tags_of(symbols));
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, area.width, area.height);
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
    chafa_canvas_config_set_symbol_map(config, map);
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    chafa_canvas_config_set_fg_color(config, 0xFFFFFF);
    chafa_canvas_config_set_bg_color(config, 0x000000);
    ChafaCanvas* canvas = chafa_canvas_new(config);
    std::vector<guint8> pixels = rgba(img);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, pixels.data(), img.width,
                                 img.height, img.width * 4);
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x) {
            int row = area.top + y, col = area.left + x;
            if (row >= grid.rows || col >= grid.cols) continue;
            Cell& cell = grid.at(row, col);
            cell.ch = chafa_canvas_get_char_at(canvas, x, y);
            gint fg = 0, bg = 0;
            chafa_canvas_get_colors_at(canvas, x, y, &fg, &bg);
            cell.fg = fg < 0 ? 0x000000 : static_cast<std::uint32_t>(fg) & 0xFFFFFF;
            cell.bg = bg < 0 ? 0x000000 : static_cast<std::uint32_t>(bg) & 0xFFFFFF;
            cell.blink = false;
            // A cell of one colour is a blank of that colour: fewer bytes, same look.
            if (cell.ch == U'█') {
                cell.ch = U' ';
                cell.bg = cell.fg;
            }
            if (cell.ch == U' ') cell.fg = 0xAAAAAA;
        }
    chafa_canvas_unref(canvas);
    chafa_canvas_config_unref(config);
    chafa_symbol_map_unref(map);
}

render::Image scaled(const render::Image& img, int width, int height) {
    render::Image out;
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        int sy = static_cast<int>(static_cast<long long>(y) * img.height / height);
        for (int x = 0; x < width; ++x) {
            int sx = static_cast<int>(static_cast<long long>(x) * img.width / width);
            out.pixels[static_cast<std::size_t>(y) * width + x] =
                img.pixels[static_cast<std::size_t>(sy) * img.width + sx];
        }
    }
    return out;
}

render::Image scaled(render::Image&& img, int width, int height) {
    if (img.width == width && img.height == height) return std::move(img);
    return scaled(static_cast<const render::Image&>(img), width, height);
}

void picture_pixels(int cols, int rows, int cell_w, int cell_h, int& width, int& height) {
    int avail_w = cols * cell_w, avail_h = rows * cell_h;
    width = std::min(avail_w, avail_h * 4 / 3);
    height = width * 3 / 4;
    width = std::max(width, 4);
    height = std::max(height, 3);
}

std::string picture_bytes(const render::Image& img, int cell_w, int cell_h, Graphics graphics) {
    // The canvas is whole cells; the picture fills its top left, black around it.
    int cols = (img.width + cell_w - 1) / cell_w, rows = (img.height + cell_h - 1) / cell_h;
    if (graphics == Graphics::kitty) return kitty_bytes(img, cols, rows);
    if (graphics == Graphics::iterm) return iterm_bytes(img);
    ChafaPixelMode mode = CHAFA_PIXEL_MODE_SIXELS;
    // A picture of whole cells (every part of a change is) goes to libchafa as it is.
    render::Image padded;
    const bool whole_cells = img.width == cols * cell_w && img.height == rows * cell_h;
    if (!whole_cells) {
        padded.width = cols * cell_w;
        padded.height = rows * cell_h;
        padded.pixels.assign(static_cast<std::size_t>(padded.width) * padded.height, 0);
        for (int y = 0; y < img.height; ++y)
            std::copy_n(&img.pixels[static_cast<std::size_t>(y) * img.width], img.width,
                        &padded.pixels[static_cast<std::size_t>(y) * padded.width]);
    }
    const render::Image& canvas_img = whole_cells ? img : padded;

    one_thread();
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, cols, rows);
    chafa_canvas_config_set_cell_geometry(config, cell_w, cell_h);
    // The 16 colours of the PC's attributes are all a screen shows: a fixed palette of them
    // spares a palette search for every frame.
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_INDEXED_16);
    chafa_canvas_config_set_pixel_mode(config, mode);
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    ChafaCanvas* canvas = chafa_canvas_new(config);
    std::vector<guint8> pixels = rgba(canvas_img);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, pixels.data(),
                                 canvas_img.width, canvas_img.height, canvas_img.width * 4);
    ChafaTermDb* db = chafa_term_db_get_default();
    ChafaTermInfo* info = chafa_term_db_get_fallback_info(db);
    GString* s = chafa_canvas_print(canvas, info);
    std::string out(s->str, s->len);
    g_string_free(s, TRUE);
    chafa_term_info_unref(info);
    chafa_canvas_unref(canvas);
    chafa_canvas_config_unref(config);
    return out;
}

void kitty_parts_reset(KittyParts& parts, int cols, int rows) {
    parts.cols = cols;
    parts.top.assign(static_cast<std::size_t>(cols) * rows, 0);
    parts.cells_on_top.clear();
}

namespace {

// Part `id` now lies over cells [col0, col1) x [row0, row1): the deletions of the parts it
// leaves on top nowhere (the picture data goes too: d=I).
std::string kitty_part_laid(KittyParts& parts, std::uint32_t id, int col0, int col1, int row0,
                            int row1) {
    std::string out;
    const int rows = parts.cols ? static_cast<int>(parts.top.size()) / parts.cols : 0;
    int on_top = 0;
    for (int r = row0; r < std::min(row1, rows); ++r)
        for (int c = col0; c < std::min(col1, parts.cols); ++c, ++on_top) {
            std::uint32_t& below = parts.top[static_cast<std::size_t>(r) * parts.cols + c];
            if (below != 0) {
                auto it = parts.cells_on_top.find(below);
                if (it != parts.cells_on_top.end() && --it->second == 0) {
                    out += "\x1b_Ga=d,d=I,i=" + std::to_string(below) + ",q=2\x1b\\";
                    parts.cells_on_top.erase(it);
                }
            }
            below = id;
        }
    if (on_top > 0) parts.cells_on_top[id] = on_top;
    return out;
}

} // namespace

std::string picture_changes(const render::Image& before, const render::Image& after, int cell_w,
                            int cell_h, Graphics graphics, KittyParts* kitty) {
    if (before.width != after.width || before.height != after.height || cell_h <= 0) return {};
    // Cell rows a band: for sixel the fewest whose pixel height six divides; kitty places a
    // picture on any cell.
    const int band_rows = graphics == Graphics::sixel ? 6 / std::gcd(cell_h, 6) : 1;
    const int band_h = band_rows * cell_h;
    const int bands = (after.height + band_h - 1) / band_h;
    const auto row_of = [](const render::Image& img, int y) {
        return img.pixels.begin() + static_cast<std::ptrdiff_t>(y) * img.width;
    };
    auto changed = [&](int band) {
        for (int y = band * band_h; y < std::min(after.height, (band + 1) * band_h); ++y)
            if (!std::equal(row_of(after, y), row_of(after, y) + after.width, row_of(before, y)))
                return true;
        return false;
    };
    std::string out;
    for (int band = 0; band < bands;) {
        if (!changed(band)) {
            ++band;
            continue;
        }
        int end = band + 1;
        while (end < bands && changed(end)) ++end;
        const int y0 = band * band_h, y1 = std::min(after.height, end * band_h);
        // Only the cell columns that changed: a character is a picture of a cell or two.
        int x0 = after.width, x1 = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < after.width; ++x)
                if (row_of(after, y)[x] != row_of(before, y)[x]) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x + 1);
                }
        x0 = x0 / cell_w * cell_w;
        x1 = std::min(after.width, (x1 + cell_w - 1) / cell_w * cell_w);
        render::Image part;
        part.width = x1 - x0;
        part.height = y1 - y0;
        part.pixels.reserve(static_cast<std::size_t>(part.width) * part.height);
        for (int y = y0; y < y1; ++y)
            part.pixels.insert(part.pixels.end(), row_of(after, y) + x0, row_of(after, y) + x1);
        out += "\x1b[" + std::to_string(band * band_rows + 1) + ";" +
               std::to_string(x0 / cell_w + 1) + "H";
        if (graphics == Graphics::kitty && kitty) {
            // Ids count up, 0 (no id) skipped: the newest part is the last placed.
            const std::uint32_t id = kitty->next_id++;
            if (kitty->next_id == 0) kitty->next_id = 1;
            out += kitty_bytes(part, part.width / cell_w, (part.height + cell_h - 1) / cell_h, id);
            // Laid, then the parts under it go: nothing shows through in between.
            out += kitty_part_laid(*kitty, id, x0 / cell_w, x1 / cell_w, band * band_rows,
                                   end * band_rows);
        } else {
            out += picture_bytes(part, cell_w, cell_h, graphics);
        }
        band = end;
    }
    return out;
}

} // namespace pc::terminal
