/*
 * Turns the PC's screen into a grid of terminal cells and turns the difference between two grids
 * into the bytes that bring a terminal from one to the other. A text mode is read cell by cell
 * from video memory; the characters of a graphics mode are laid over a grid that already holds the
 * picture. Both paths keep colours as 24-bit RGB, and these are reduced to what the terminal can
 * show when the bytes are made. The output side keeps no state between calls: the caller hands in
 * the grid last shown, and an empty one asks for a full redraw.
 */
#include "pc/terminal/terminal_text.h"

#include "pc/hardware/cp437.h"

#include <algorithm>
#include <climits>

namespace pc::terminal {
namespace {

// The index is the attribute's own bit pattern: 1 blue, 2 green, 4 red, 8 intensity. Entry 6
// breaks the pattern with its halved green, which makes it brown.
constexpr std::uint32_t palette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The PC's colour order is blue-green-red, ANSI's red-green-blue.
constexpr int ansi_of_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The squared distance is enough, since results are only compared with each other. Its largest
// value, 3 * 255 * 255 = 195075, fits an int.
int distance(std::uint32_t a, std::uint32_t b) {
    int dr = static_cast<int>(a >> 16 & 0xFF) - static_cast<int>(b >> 16 & 0xFF);
    int dg = static_cast<int>(a >> 8 & 0xFF) - static_cast<int>(b >> 8 & 0xFF);
    int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
    return dr * dr + dg * dg + db * db;
}

int nearest_of_16(std::uint32_t rgb) {
    int best = 0, best_d = INT_MAX;
    for (int i = 0; i < 16; ++i)
        if (int d = distance(rgb, palette[i]); d < best_d) {
            best = i;
            best_d = d;
        }
    return best;
}

// The colour cube of the 256-colour palette (16-231), and its grey ramp (232-255).
int nearest_of_256(std::uint32_t rgb) {
    static constexpr int levels[6] = {0, 95, 135, 175, 215, 255};
    auto level = [](int v) {
        int best = 0;
        for (int i = 1; i < 6; ++i)
            if (std::abs(levels[i] - v) < std::abs(levels[best] - v)) best = i;
        return best;
    };
    int r = level(rgb >> 16 & 0xFF), g = level(rgb >> 8 & 0xFF), b = level(rgb & 0xFF);
    // For 0xAA5500 the nearest levels are 175, 95 and 0, at indexes 3, 1 and 0, which gives 16 +
    // 108 + 6 + 0 = 130.
    int cube = 16 + 36 * r + 6 * g + b;
    std::uint32_t cube_rgb =
        static_cast<std::uint32_t>(levels[r] << 16 | levels[g] << 8 | levels[b]);
    int avg = static_cast<int>(((rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF)) / 3);
    // Grey step k has the level 8 + 10k, and the 5 rounds to the nearest step. White gives 25
    // before the clamp, past the ramp's last step of 23.
    int grey = std::clamp((avg - 8 + 5) / 10, 0, 23);
    int gv = 8 + 10 * grey;
    std::uint32_t grey_rgb = static_cast<std::uint32_t>(gv << 16 | gv << 8 | gv);
    // A tie goes to the cube. 0xAAAAAA is closer to the ramp: step 16 is level 168 at distance 12,
    // against 75 for the cube's 175, so the result is 248.
    return distance(rgb, grey_rgb) < distance(rgb, cube_rgb) ? 232 + grey : cube;
}

// Appends bare SGR parameters, without a separator at either end; sgr() puts the semicolons
// between them.
void colour_params(std::string& out, std::uint32_t rgb, bool foreground, Colours colours) {
    switch (colours) {
    case Colours::truecolour:
        out += foreground ? "38;2;" : "48;2;";
        out += std::to_string(rgb >> 16 & 0xFF) + ";" + std::to_string(rgb >> 8 & 0xFF) + ";" +
               std::to_string(rgb & 0xFF);
        return;
    case Colours::palette256:
        out += (foreground ? "38;5;" : "48;5;") + std::to_string(nearest_of_256(rgb));
        return;
    case Colours::sixteen: {
        int i = nearest_of_16(rgb);
        // The low three bits pick the hue and bit 3 the bright range: entry 1 (blue) becomes 34 as
        // foreground and 44 as background, entry 9 becomes 94 and 104.
        int ansi = ansi_of_pc[i & 7];
        if (foreground)
            out += std::to_string((i & 8 ? 90 : 30) + ansi);
        else
            out += std::to_string((i & 8 ? 100 : 40) + ansi);
        return;
    }
    }
}

// Rows and columns count from 0 here and from 1 in the terminal's command.
void move_to(std::string& out, int row, int col) {
    out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
}

} // namespace

// The texts go together with the cells whose numbers pointed into them. The cursor fields stay as
// they were.
void Grid::resize(int c, int r, Cell fill) {
    cols = c;
    rows = r;
    cells.assign(static_cast<std::size_t>(c) * r, fill);
    texts.clear();
}

// A cell's text is a number into its own grid's list, counted from 1, with 0 for none. The same
// number can mean different strings in two grids, so the strings themselves are compared.
bool same_cell(const Grid& a, const Cell& x, const Grid& b, const Cell& y) {
    if (x.ch != y.ch || x.fg != y.fg || x.bg != y.bg || x.blink != y.blink || x.tail != y.tail ||
        (x.text == 0) != (y.text == 0))
        return false;
    return x.text == 0 || a.texts[x.text - 1] == b.texts[y.text - 1];
}

std::uint32_t attribute_colour(int index) {
    return palette[index & 15];
}

// A mode of 43 or 50 rows is accepted on 25, because text_mode_grid() shows the part around the
// cursor.
int rows_needed(int pc_rows) {
    return std::min(pc_rows, 25);
}

bool grid_fits(int cols, int rows, int pc_cols, int pc_rows) {
    return cols >= pc_cols && rows >= rows_needed(pc_rows);
}

void too_small_grid(int pc_cols, int pc_rows, Grid& grid) {
    grid.resize(grid.cols, grid.rows, Cell{U' ', 0xAAAAAA, 0x000000, false});
    const std::string line = "Needs a terminal of " + std::to_string(pc_cols) + " x " +
                             std::to_string(rows_needed(pc_rows)) + " or more; this one is " +
                             std::to_string(grid.cols) + " x " + std::to_string(grid.rows);
    for (std::size_t i = 0; i < line.size() && static_cast<int>(i) < grid.cols; ++i)
        grid.at(0, static_cast<int>(i)).ch = static_cast<unsigned char>(line[i]);
    grid.cursor_shown = false;
}

void text_mode_grid(const AdapterFile& a, const ModeGeometry& g, Grid& grid) {
    const std::uint8_t* base = a.memory + (g.segment * 16u - video_memory_base);
    bool mono = g.segment == 0xB000;
    // The cursor is held inside the screen first, so the window computed from it stays inside too.
    // With 50 PC rows, 25 terminal rows and the cursor on row 30, top is 6: rows 6 to 30 are shown
    // and the cursor lands on the last one.
    int cr = std::min<int>(a.cursor_row, g.rows - 1), cc = std::min<int>(a.cursor_col, g.cols - 1);
    // The part with the cursor, when the terminal is smaller than the screen.
    int top = std::clamp(cr - grid.rows + 1, 0, std::max(0, g.rows - grid.rows));
    int left = std::clamp(cc - grid.cols + 1, 0, std::max(0, g.cols - grid.cols));
    // Where the terminal is larger than the PC screen, the cells outside it keep what the caller
    // filled them with.
    for (int row = 0; row < std::min(grid.rows, g.rows); ++row)
        for (int col = 0; col < std::min(grid.cols, g.cols); ++col) {
            // Each cell is two bytes, the character and then its attribute.
            const std::uint8_t* cell = base + 2 * ((row + top) * g.cols + col + left);
            std::uint8_t attr = cell[1];
            Cell& out = grid.at(row, col);
            out.ch = cp437::to_unicode(cell[0]);
            if (mono) {
                // Monochrome: underline and intensity only; show them as grey and white.
                bool reverse = (attr & 0x77) == 0x70;
                std::uint32_t on = attr & 0x08 ? 0xFFFFFF : 0xAAAAAA;
                // Attribute 0x70 gives black on grey, 0x07 grey on black, 0x0F white on black;
                // 0x00 is black on black, so its character stays invisible.
                out.fg = reverse ? 0x000000 : (attr & 0x07 ? on : 0x000000);
                out.bg = reverse ? 0xAAAAAA : 0x000000;
            } else {
                out.fg = palette[attr & 0x0F];
                // Only three bits are background, as bit 7 is taken as blink: 0x1E is yellow on
                // blue.
                out.bg = palette[attr >> 4 & 0x07];
            }
            out.blink = (attr & 0x80) != 0;
        }
    grid.cursor_shown = cr - top < grid.rows && cc - left < grid.cols;
    grid.cursor_row = cr - top;
    grid.cursor_col = cc - left;
}

// Gives the target column for each character of a row, or -1 for blanks and for what falls past
// `width`. Only the start of a run is scaled; its characters stay side by side so that words
// remain readable. From 80 columns to 40, a run at 20-21 goes to 10-11, and one starting at 24
// wants 12 but is pushed to 13.
std::vector<int> place_row(const std::uint8_t* chars, int n, int width) {
    std::vector<int> at(static_cast<std::size_t>(n), -1);
    int next_free = 0; // the first column the next run may take
    int col = 0;
    while (col < n) {
        if (chars[col] == ' ' || chars[col] == 0) {
            ++col;
            continue;
        }
        // A run: characters with at most one blank between them.
        int start = col, end = col;
        while (end < n) {
            if (chars[end] != ' ' && chars[end] != 0) {
                ++end;
                continue;
            }
            // A single blank joins the run only when a character follows it, so a run never ends
            // in a blank.
            if (end + 1 < n && chars[end + 1] != ' ' && chars[end + 1] != 0) {
                ++end;
                continue;
            }
            break;
        }
        int pos = std::max(start * width / n, next_free);
        for (int i = start; i < end; ++i, ++pos)
            if (pos < width && chars[i] != ' ' && chars[i] != 0)
                at[static_cast<std::size_t>(i)] = pos;
        // Leaves one blank column between this run and the next.
        next_free = pos + 1;
        col = end;
    }
    return at;
}

// Gives each row its target row. Rows with text never share one: from 25 rows to 12, text rows 0,
// 1 and 2 all want row 0 and get 0, 1 and 2. Rows without text get the scaled place but do not
// reserve it.
std::vector<int> place_rows(const std::vector<bool>& has_text, int height) {
    int n = static_cast<int>(has_text.size());
    std::vector<int> at(static_cast<std::size_t>(n), -1);
    std::vector<bool> taken(static_cast<std::size_t>(height), false);
    for (int r = 0; r < n; ++r) {
        if (!has_text[static_cast<std::size_t>(r)]) {
            at[static_cast<std::size_t>(r)] = r * height / n;
            continue;
        }
        int want = r * height / n, got = -1;
        for (int t = want; t < height && got < 0; ++t)
            if (!taken[static_cast<std::size_t>(t)]) got = t;
        // Upwards only when everything from the wanted row down is taken; with no row left at all
        // the result stays -1 and the caller drops the row.
        for (int t = want - 1; t >= 0 && got < 0; --t)
            if (!taken[static_cast<std::size_t>(t)]) got = t;
        if (got >= 0) taken[static_cast<std::size_t>(got)] = true;
        at[static_cast<std::size_t>(r)] = got;
    }
    return at;
}

void overlay_text_layer(const AdapterFile& a, const ModeGeometry& g, Area area, Grid& grid) {
    std::vector<bool> has_text(static_cast<std::size_t>(g.rows), false);
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.cols; ++c)
            if (a.text_layer[r][c] != ' ' && a.text_layer[r][c] != 0) has_text[r] = true;
    std::vector<int> rows = place_rows(has_text, area.height);
    // Characters keep one terminal cell each as long as the terminal is wide enough, even
    // where the picture is narrower: text that reads comes first.
    int width = std::max(area.width, std::min(grid.cols - area.left, g.cols));
    for (int r = 0; r < g.rows; ++r) {
        if (!has_text[static_cast<std::size_t>(r)] || rows[static_cast<std::size_t>(r)] < 0)
            continue;
        std::vector<int> cols = place_row(a.text_layer[r], g.cols, width);
        int tr = area.top + rows[static_cast<std::size_t>(r)];
        for (int c = 0; c < g.cols; ++c) {
            int tc = cols[static_cast<std::size_t>(c)];
            // The presenter passes the full height of the PC's grid as the area even when the
            // terminal has fewer rows, so characters below its edge are left out here.
            if (tc < 0 || tr >= grid.rows || area.left + tc >= grid.cols) continue;
            Cell& out = grid.at(tr, area.left + tc);
            out.ch = cp437::to_unicode(a.text_layer[r][c]);
            out.fg = 0xFFFFFF;
            out.bg = 0x000000;
            out.blink = false;
        }
    }
}

// Starts with a reset, so the string describes the whole pen and nothing such as blink carries
// over from the cell before. This is what lets frame_bytes() compare pens as plain strings. Grey
// on black in sixteen colours is "0;37;40".
std::string sgr(const Cell& cell, Colours colours) {
    std::string p = "0;";
    colour_params(p, cell.fg, true, colours);
    p += ';';
    colour_params(p, cell.bg, false, colours);
    if (cell.blink) p += ";5";
    return p;
}

// U+2588, for example, takes the three-byte form E2 96 88.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string frame_bytes(const Grid& shown, const Grid& next, Colours colours) {
    std::string out;
    // A different size also covers the empty grid the presenter uses for "unknown". The test of
    // `whole` must stay first in the comparison below, since `shown` may then have no cell at that
    // place.
    bool whole = shown.cols != next.cols || shown.rows != next.rows;
    if (whole) out += "\x1b[0m\x1b[2J";
    std::string pen; // the SGR in effect, empty: unknown
    // Where the terminal's cursor is after the last character written, -1 when not known.
    // Neighbouring changed cells then need no move between them.
    int at_row = -1, at_col = -1;
    for (int r = 0; r < next.rows; ++r)
        for (int c = 0; c < next.cols; ++c) {
            const Cell& cell = next.at(r, c);
            if (cell.tail) continue; // written with the cell before it
            // A double-width character is written again when either of its halves changed.
            const bool wide = c + 1 < next.cols && next.at(r, c + 1).tail;
            if (!whole && same_cell(shown, shown.at(r, c), next, cell) &&
                (!wide || same_cell(shown, shown.at(r, c + 1), next, next.at(r, c + 1))))
                continue;
            if (r != at_row || c != at_col) move_to(out, r, c);
            std::string want = sgr(cell, colours);
            if (want != pen) {
                out += "\x1b[" + want + "m";
                pen = want;
            }
            // A control code would act on the terminal instead of filling the cell, so it is
            // written as a blank.
            if (cell.text)
                out += next.texts[cell.text - 1];
            else
                append_utf8(out, cell.ch < 0x20 ? U' ' : cell.ch);
            const int after = c + (wide ? 2 : 1);
            at_row = r;
            at_col = after < next.cols ? after : -1; // no wrapping: the last column stays put
        }
    bool cursor_moved = next.cursor_shown != shown.cursor_shown ||
                        next.cursor_row != shown.cursor_row || next.cursor_col != shown.cursor_col;
    // Taken before any cursor bytes are added, so that it speaks of the cells alone. Writing cells
    // moves the terminal's cursor, so a visible one must be put back even if its place is
    // unchanged.
    bool cells_changed = !out.empty();
    if (next.cursor_shown) {
        if (cells_changed || cursor_moved) {
            // The cursor hides while the cells change, then shows where the BIOS has it.
            if (cells_changed && shown.cursor_shown && !whole) out.insert(0, "\x1b[?25l");
            move_to(out, next.cursor_row, next.cursor_col);
            out += "\x1b[?25h";
        }
    } else if (shown.cursor_shown || whole) {
        out += "\x1b[?25l";
    }
    return out;
}

} // namespace pc::terminal
