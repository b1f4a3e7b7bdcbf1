// A fresh Console on a fresh adapter for the tests of one process, keys from a script, and
// ways to read the screen back.
#pragma once

#include "frontend/console/console_state.h"

#include "pc/bios/video.h"
#include "pc/hardware/adapter.h"
#include "pc/hardware/modes.h"
#include "pc/monitor/render.h"
#include "tests/support/test_adapter.h"

#include <cstdlib>
#include <deque>
#include <sstream>
#include <string>

namespace console_test {

inline std::deque<pc::keyboard::Key>& key_script() {
    static std::deque<pc::keyboard::Key> keys;
    return keys;
}

// The key source of the tests: the script, then the end of input.
inline bool scripted_key(pc::keyboard::Key& key) {
    if (key_script().empty()) return false;
    key = key_script().front();
    key_script().pop_front();
    return true;
}

inline void type(const std::string& text) {
    for (char c : text) {
        auto ascii = static_cast<std::uint8_t>(c);
        key_script().push_back({ascii, pc::keyboard::scan_for_ascii(ascii)});
    }
}

inline void press(std::uint8_t scan) {
    key_script().push_back({0, scan});
}

inline bool streams_redirected() {
    return true;
}
inline bool streams_at_a_terminal() {
    return false;
}

// The adapter of this process (made once, named in PCSCREEN) with `card`, in the card's
// start mode, and the Console as at start-up on it.
inline console::ConsoleState& fresh_console(pc::Card card = pc::Card::vga) {
    pc::AdapterFile& a = test_support::process_adapter();
    a.card = static_cast<std::uint8_t>(card);
    pc::video::set_mode(pc::card_start_mode(card));
    console::close_all_files();
    console::ConsoleState& s = console::state();
    s = console::ConsoleState{};
    console::initialise(s);
    s.key_source = scripted_key;
    s.redirected = streams_redirected;
    key_script().clear();
    return s;
}

// Row `row` (1-based) of the text layer as UTF-8.
inline std::string screen_row(int row) {
    std::istringstream in(pc::render::text(pc::adapter()));
    std::string line;
    for (int i = 0; i < row; ++i) std::getline(in, line);
    return line;
}

// The same without trailing blanks.
inline std::string trimmed_row(int row) {
    std::string line = screen_row(row);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// The character byte of a cell in text video memory (segment B800h or B000h).
inline std::uint8_t text_cell(int row, int column, std::uint16_t segment = 0xB800) {
    auto offset = static_cast<std::uint16_t>(((row - 1) * 80 + column - 1) * 2);
    return *pc::video_pointer(segment, offset, 2);
}

inline std::uint32_t beeps() {
    return pc::adapter().beeps;
}

} // namespace console_test
