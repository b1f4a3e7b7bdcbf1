// What a terminal can show, asked of the terminal itself: its answers to a few queries (kitty
// graphics, primary device attributes with sixel, its name and version, a true colour that
// it reads back, synchronized output, the size of a cell in pixels). A name alone is never
// taken as an answer. COLORTERM may vouch for true colour; PCSCREEN_TERMINAL_GRAPHICS
// chooses the pictures.
#pragma once

#include <string>

namespace pc::terminal {

enum class Colours { sixteen, palette256, truecolour };
enum class Graphics { symbols, sixel, kitty, iterm };

struct Caps {
    Colours colours = Colours::sixteen;
    Graphics graphics = Graphics::symbols;
    bool synchronized = false;           // mode 2026: a frame shows at once
    int cell_width = 0, cell_height = 0; // pixels of a cell, 0 when unknown
};

// The queries, ending with primary device attributes, which every terminal answers: its
// answer means that the others have come or never will.
extern const char caps_query[];

// True once `answers` holds the answer to primary device attributes.
bool answers_complete(const std::string& answers);

// What the answers say, with the environment's word: COLORTERM and TERM for colours, the
// override (PCSCREEN_TERMINAL_GRAPHICS, may be null) for pictures.
Caps caps_from(const std::string& answers, const char* colorterm, const char* term,
               const char* graphics_override);

// "kitty", "sixel", "iterm", "symbols"; false for another name.
bool parse_graphics(const std::string& name, Graphics& graphics);
const char* graphics_name(Graphics graphics);

// The key that gives the terminal back (Ctrl-]): no terminal's answer holds this byte.
inline constexpr unsigned char host_key_byte = 0x1D;

// Asks the terminal (`in` in raw mode, `out`) and waits for the answers up to `timeout_ms`.
// The host key typed meanwhile ends the wait and sets `*host_key`.
Caps ask_terminal(int in, int out, int timeout_ms, bool* host_key = nullptr);

} // namespace pc::terminal
