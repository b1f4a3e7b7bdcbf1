// The Console's one state record and the pieces its topics share. Not for the front end's
// own code, which goes through console.h only; the Console's tests include it.
#pragma once

#include "frontend/console/console.h"

#include "pc/bios/keyboard.h"
#include "pc/bios/video.h"
#include "pc/dos/dos.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>

namespace console {

// Where keys come from (the BIOS keyboard service; a test hands in its own script).
using KeySource = bool (*)(pc::keyboard::Key&);

// One open file of fixed records (the front end only ever opens channel 1).
struct RecordChannel {
    int fd = -1;
    pc::dos::Access access = pc::dos::Access::read_write;
    int record_length = 0;
    Text buffer;           // exactly record_length bytes
    Text* bound = nullptr; // the caller's text, kept equal to the buffer
    std::int32_t current_record = 0;
    bool short_read = false;
    Text file_name;
};

struct ConsoleState {
    int screen_mode = 0;
    std::uint8_t display_mode = pc::mode_text_colour; // the adapter's mode for screen_mode
    std::uint16_t text_segment = 0xB800;              // mode 0 video memory
    int row = 1, column = 1;                          // 1-based; column 81: a wrap is pending
    std::uint8_t char_colour = 0x07;
    std::uint8_t fill_colour = 0x07;
    pc::video::AdapterInfo adapter{};
    std::uint8_t startup_mode = pc::mode_text_colour;
    int startup_columns = 80, startup_rows = 25;
    bool prepared = false; // the display was made usable by the first screen operation
    std::map<int, RecordChannel> channels;
    KeySource key_source = pc::keyboard::read_key;
    bool (*redirected)() = nullptr; // standard input or output not a terminal
};

inline constexpr int window_top = 1;
inline constexpr int window_bottom = 24;
inline constexpr int last_row = 25;
inline constexpr int last_column = 80;
inline constexpr std::size_t max_text = 32767;

// The state, made by start_console on first use.
ConsoleState& state();
// Start-up values: the adapter class, the start-up display and the adapter's cursor.
void initialise(ConsoleState& s);

// Started outside any language set: one line on the host's standard error that names the
// bundled sets and their launcher. Before the adapter exists, so never on the PC screen.
void hint_at_bundled_set();

// --- screen (screen.cpp) ---
bool monochrome(const pc::video::AdapterInfo& a);
// The adapter's mode for screen mode 0: 07h on monochrome adapters, else 03h.
std::uint8_t text_mode_for(const pc::video::AdapterInfo& a);
void prepare_display();
// Algorithm of the line break; true when it scrolled the window.
bool line_break();
// One character at the cursor with the pending-column rule (no control action).
void put_char(std::uint8_t ch);
// A glyph straight into the cell, cursor untouched.
void draw_cell(int row, int column, std::uint8_t ch);
// Exclusive-or mark of a cell in the graphics modes (drawn twice it is gone).
void toggle_block(int row, int column, std::uint8_t glyph);
// Bytes with the control actions of printed text.
void output(std::string_view text);
// The line-fit rule: whether an item of `length` at `column` starts on the next row.
bool line_fit_breaks(int column, std::size_t length);
// The adapter's cursor to the Console's (mode 0 shows it; before children and reports).
void hand_cursor_to_bios();
void show_text_cursor();
void beep();

// --- whole numbers from singles (texts.cpp) ---
// Rounded to the nearest integer, halves to even; false when not finite or out of [lo, hi].
bool whole_number(float value, long long lo, long long hi, long long& out);

// --- errors and the end (errors.cpp) ---
[[noreturn]] void raise_error(int code, Where where);
const char* error_message(int code);
// " in " and a short name for where the error arose.
Text location_suffix(const Where& where);
// Bytes through the DOS console (the BIOS teletype at the adapter's cursor).
void dos_console_output(std::string_view bytes, std::uint8_t colour);
// Steps 4 and 5 of the report: the key wait unless redirected, then the end.
[[noreturn]] void finish_report();
bool standard_streams_redirected();

// --- keys (keys_and_commands.cpp) ---
// A key from the state's source; at the end of input the program ends.
pc::keyboard::Key next_key();

// --- listing (listing.cpp) ---
// One 18-character entry of the directory listing.
Text listing_entry(const pc::dos::FindEntry& entry);

} // namespace console
