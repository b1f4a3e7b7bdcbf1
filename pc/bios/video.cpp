/*
 * Carries out the BIOS screen services by writing straight into the adapter's memory. Each call
 * takes its grid from the current BIOS mode. Text modes store character and attribute pairs;
 * graphics modes draw glyph bits and keep the characters in text_layer beside them, so scrolling
 * and clearing must treat both alike. The cursor lives in the shared adapter too, so it is clamped
 * before it is used as a position. Services that change the screen call note_change after their
 * writes.
 */
#include "pc/bios/video.h"

#include "pc/hardware/font.h"
#include "pc/hardware/modes.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace pc::video {
namespace {

// The BIOS grid: that of the BIOS mode (Hercules graphics keeps the grid of 07h).
const ModeGeometry& bios_geometry(const AdapterFile& a) {
    // A mode number without a geometry falls back to the colour text grid, so callers have a grid
    // to work with.
    const ModeGeometry* g = mode_geometry(a.bios_mode);
    return g ? *g : *mode_geometry(mode_text_colour);
}

// A segment counts 16-byte units: B800h is address B8000h, and taking off the base gives the
// offset into memory. There is no range check, so the segment must lie within video memory.
std::uint8_t* segment_base(AdapterFile& a, std::uint16_t segment) {
    return a.memory + (segment * 16u - video_memory_base);
}

// A cell is two bytes: in 80 columns, row 1, column 2 is at 2 * (80 + 2) = 164. Callers must pass
// a position inside the grid.
std::uint8_t* text_cell(AdapterFile& a, const ModeGeometry& g, int row, int col) {
    return segment_base(a, g.segment) + 2 * (row * g.cols + col);
}

// Colour 6 lights pixels in the two sixteen-colour modes but not in the others, as its bit 0 is
// clear. Bit 7 does not count as colour.
bool pixel_colour_on(const ModeGeometry& g, std::uint8_t colour) {
    // One bit plane: in the two-colour modes only bit 0 counts.
    bool sixteen = g.mode == mode_ega_640x350 || g.mode == mode_vga_640x480_16;
    return sixteen ? (colour & 0x0F) != 0 : (colour & 1) != 0;
}

void draw_cell(AdapterFile& a, const ModeGeometry& g, int row, int col, std::uint8_t ch,
               std::uint8_t attr) {
    if (!g.graphics) {
        std::uint8_t* cell = text_cell(a, g, row, col);
        cell[0] = ch;
        cell[1] = attr;
        return;
    }
    const std::uint8_t* glyph = font::glyph(ch, g.cell_h);
    bool on = pixel_colour_on(g, attr);
    bool exclusive = (attr & 0x80) != 0;
    std::uint8_t* base = segment_base(a, g.segment);
    for (int r = 0; r < g.cell_h; ++r) {
        std::uint8_t& byte = base[line_offset(g, row * g.cell_h + r) + col];
        std::uint8_t bits = on ? glyph[r] : 0;
        // A plain draw replaces the whole byte, so the old glyph goes. Drawing the same glyph
        // twice with exclusive-or brings back what was there.
        byte = exclusive ? static_cast<std::uint8_t>(byte ^ bits) : bits;
    }
    // An exclusive-or draw is a mark over the cell (a cursor), not a character written there.
    if (!exclusive) a.text_layer[row][col] = ch;
}

// Both left and right are included, hence the + 1 in the lengths.
void clear_cells_graphics(AdapterFile& a, const ModeGeometry& g, int row, int left, int right,
                          std::uint8_t fill) {
    std::uint8_t* base = segment_base(a, g.segment);
    std::uint8_t value = pixel_colour_on(g, fill) ? 0xFF : 0x00;
    for (int r = 0; r < g.cell_h; ++r)
        std::memset(base + line_offset(g, row * g.cell_h + r) + left, value, right - left + 1);
    std::memset(&a.text_layer[row][left], ' ', right - left + 1);
}

// Copies line by line, since line_offset decides where each scan line lies, and moves the text
// layer along with the pixels.
void copy_row_graphics(AdapterFile& a, const ModeGeometry& g, int to, int from, int left,
                       int right) {
    std::uint8_t* base = segment_base(a, g.segment);
    for (int r = 0; r < g.cell_h; ++r)
        std::memmove(base + line_offset(g, to * g.cell_h + r) + left,
                     base + line_offset(g, from * g.cell_h + r) + left, right - left + 1);
    std::memmove(&a.text_layer[to][left], &a.text_layer[from][left], right - left + 1);
}

void clear_segment(AdapterFile& a, const ModeGeometry& g) {
    std::uint8_t* base = segment_base(a, g.segment);
    if (g.graphics) {
        std::memset(base, 0, g.segment == 0xA000 ? 0x10000 : 0x8000);
    } else {
        // 4000h cells of two bytes fill 32 KB. The attribute must not be 0: teletype keeps what it
        // finds in a text cell, and its output would be black on black.
        for (int i = 0; i < 0x4000; ++i) {
            base[2 * i] = ' ';
            base[2 * i + 1] = 0x07;
        }
    }
}

void clamp_cursor(AdapterFile& a, const ModeGeometry& g) {
    // The file is shared: never trust what another process left in it.
    a.cursor_row = static_cast<std::uint8_t>(std::min<int>(a.cursor_row, g.rows - 1));
    // The stored values are unsigned, so only the upper end needs a limit.
    a.cursor_col = static_cast<std::uint8_t>(std::min<int>(a.cursor_col, g.cols - 1));
}

} // namespace

bool set_mode(std::uint8_t mode) {
    AdapterFile& a = adapter();
    const ModeGeometry* g = mode_geometry(mode);
    // Both checks come before the first write, so a refused mode leaves the screen as it was.
    if (!g || !card_has_mode(static_cast<Card>(a.card.load()), mode)) return false;
    a.hercules_graphics = 0;
    a.bios_mode = mode;
    clear_segment(a, *g);
    std::memset(a.text_layer, ' ', sizeof a.text_layer);
    a.cursor_row = 0;
    a.cursor_col = 0;
    note_change();
    return true;
}

std::uint8_t get_mode() {
    return adapter().bios_mode;
}
int columns() {
    return bios_geometry(adapter()).cols;
}
int rows() {
    return bios_geometry(adapter()).rows;
}

void set_cursor(int row, int col) {
    AdapterFile& a = adapter();
    const ModeGeometry& g = bios_geometry(a);
    // Clamp before narrowing: -1 cast to a byte first would be 255 and land on the last row
    // instead of row 0.
    a.cursor_row = static_cast<std::uint8_t>(std::clamp(row, 0, g.rows - 1));
    a.cursor_col = static_cast<std::uint8_t>(std::clamp(col, 0, g.cols - 1));
    note_change();
}

// Reading also writes: a cursor outside the grid is put back inside it in the adapter.
void get_cursor(int& row, int& col) {
    AdapterFile& a = adapter();
    clamp_cursor(a, bios_geometry(a));
    row = a.cursor_row;
    col = a.cursor_col;
}

void write_char(std::uint8_t ch, std::uint8_t attr, int count) {
    AdapterFile& a = adapter();
    const ModeGeometry& g = bios_geometry(a);
    clamp_cursor(a, g);
    // Counting cells through the whole grid lets a run go on into the next row: with 80 columns,
    // cell 85 is row 1, column 5. The run stops at the last cell and never scrolls; a count of 0
    // or less draws nothing.
    int cell = a.cursor_row * g.cols + a.cursor_col;
    for (int i = 0; i < count && cell < g.rows * g.cols; ++i, ++cell)
        draw_cell(a, g, cell / g.cols, cell % g.cols, ch, attr);
    note_change();
}

void scroll_up(int lines, int top, int left, int bottom, int right, std::uint8_t fill) {
    AdapterFile& a = adapter();
    const ModeGeometry& g = bios_geometry(a);
    top = std::clamp(top, 0, g.rows - 1);
    bottom = std::clamp(bottom, 0, g.rows - 1);
    left = std::clamp(left, 0, g.cols - 1);
    right = std::clamp(right, 0, g.cols - 1);
    // A reversed window would give negative lengths, which memmove and memset take as huge ones.
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    if (lines <= 0 || lines > height) lines = height;
    for (int row = top; row <= bottom; ++row) {
        int from = row + lines;
        if (g.graphics) {
            if (from <= bottom)
                copy_row_graphics(a, g, row, from, left, right);
            else
                clear_cells_graphics(a, g, row, left, right, fill);
        } else {
            std::uint8_t* dst = text_cell(a, g, row, left);
            if (from <= bottom) {
                std::memmove(dst, text_cell(a, g, from, left), 2 * (right - left + 1));
            } else {
                for (int c = 0; c <= right - left; ++c) {
                    dst[2 * c] = ' ';
                    dst[2 * c + 1] = fill;
                }
            }
        }
    }
    note_change();
}

void beep() {
    AdapterFile& a = adapter();
    // An atomic add, so bells rung at the same moment by several processes all count.
    a.beeps.fetch_add(1);
    note_change();
}

void teletype(std::uint8_t ch, std::uint8_t colour) {
    AdapterFile& a = adapter();
    const ModeGeometry& g = bios_geometry(a);
    clamp_cursor(a, g);
    int row = a.cursor_row, col = a.cursor_col;
    switch (ch) {
    // The bell leaves the cursor alone, and beep notes the change itself.
    case 7: beep(); return;
    case 8:
        // Backspace only moves the cursor: it stops at column 0 and erases nothing.
        if (col > 0) --col;
        break;
    case 10: ++row; break;
    case 13: col = 0; break;
    default:
        if (g.graphics) {
            draw_cell(a, g, row, col, ch, colour);
        } else {
            *text_cell(a, g, row, col) = ch; // the cell keeps its attribute
        }
        // The wrap comes at once, not with the next character, so a character in the bottom right
        // cell already scrolls the screen.
        if (++col == g.cols) {
            col = 0;
            ++row;
        }
    }
    // The cursor started inside the grid and moved down one row at most, so one line of scrolling
    // is enough.
    if (row == g.rows) {
        // The blank row takes the attribute of the cell at the cursor, as the BIOS does.
        std::uint8_t fill = g.graphics ? 0 : text_cell(a, g, g.rows - 1, col)[1];
        scroll_up(1, 0, 0, g.rows - 1, g.cols - 1, fill);
        row = g.rows - 1;
    }
    a.cursor_row = static_cast<std::uint8_t>(row);
    a.cursor_col = static_cast<std::uint8_t>(col);
    note_change();
}

AdapterInfo detect() {
    switch (static_cast<Card>(adapter().card.load())) {
    case Card::vga:
    case Card::ibm8514: return {DisplayClass::vga, true, false, 256};
    case Card::mcga: return {DisplayClass::mcga, true, false, 64};
    case Card::ega: return {DisplayClass::ega, true, true, 256};
    case Card::ega64: return {DisplayClass::ega, true, true, 64};
    case Card::egamono: return {DisplayClass::ega, false, false, 256};
    case Card::cga:
    case Card::att400:
    case Card::pc3270: return {DisplayClass::cga, true, false, 16};
    case Card::herc: return {DisplayClass::hercules, false, false, 64};
    case Card::none: return {DisplayClass::mda, false, false, 4};
    }
    // The card number comes from the shared adapter; one with no case above counts as a monochrome
    // adapter.
    return {DisplayClass::mda, false, false, 4};
}

} // namespace pc::video
