// The BIOS keyboard service. A key is an ASCII code and a scan code. Sources: standard input
// when it is a file or a pipe (one byte a key, a line end of CR LF, LF or CR one Enter,
// Ctrl-V the next byte as it is, then the end of input); otherwise a terminal on
// standard input (raw mode, escape sequences decoded) and the window, both through the
// adapter's keyboard ring. Nothing here busy-waits.
#pragma once

#include <cstdint>

namespace pc::keyboard {

struct Key {
    std::uint8_t ascii; // 0 for keys that give no character
    std::uint8_t scan;
};

inline constexpr Key ctrl_break = {0, 0};
inline bool is_break(Key k) {
    return (k.ascii == 0 && k.scan == 0) || k.ascii == 3;
}

// Scan codes of the keys that give no character.
namespace scan {
inline constexpr std::uint8_t f1 = 0x3B, f10 = 0x44, f11 = 0x85, f12 = 0x86;
inline constexpr std::uint8_t home = 0x47, up = 0x48, page_up = 0x49, left = 0x4B;
inline constexpr std::uint8_t right = 0x4D, end = 0x4F, down = 0x50, page_down = 0x51;
inline constexpr std::uint8_t insert = 0x52, del = 0x53;
inline constexpr std::uint8_t ctrl_left = 0x73, ctrl_right = 0x74, ctrl_end = 0x75;
inline constexpr std::uint8_t ctrl_home = 0x77;
} // namespace scan

// The scan code a US keyboard gives with this ASCII code.
std::uint8_t scan_for_ascii(std::uint8_t ascii);

// The scan code the BIOS gives for Alt with the key of `scan`: the keys 1 to = of the top row
// (02h to 0Dh) have codes of their own, 76h higher (78h to 83h); every other key keeps its own.
std::uint8_t alt_scan(std::uint8_t scan);

// Registers what runs before every wait for a key (the journal saves the screen there).
void on_key_wait(void (*fn)());

// Waits for one key, without echo; the key-wait observer runs first. Gives false at
// the end of input (redirected input ended, or the window was closed).
bool read_key(Key& key);

// True when a key is waiting (never blocks; for redirected input: more bytes to come
// without waiting).
bool key_waiting();

// Empties the keyboard buffer (the ring; redirected input is not skipped).
void flush();

// Adds a key to the adapter's ring (the window and the terminal reader use this).
bool push_key(Key key);

// Marks the end of input for every reader of the ring.
void close_input();

} // namespace pc::keyboard
