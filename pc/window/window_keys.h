// The window's keys as the BIOS gives them: SDL key events turned into ASCII and scan codes,
// and the few keys that belong to the window itself (full screen, screenshot). Pure
// functions over SDL's key types, so they are tested without a display.
#pragma once

#include "pc/bios/keyboard.h"

#include <SDL2/SDL_keyboard.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace pc::window {

enum class KeyAction {
    ignore,       // a modifier alone, or a key the BIOS has no code for
    bios_key,     // `key` goes to the keyboard ring
    text_follows, // the character comes with the text event SDL sends next
    full_screen,  // F11, Alt+Enter
    screenshot,   // Print Screen
};

struct KeyResult {
    KeyAction action = KeyAction::ignore;
    keyboard::Key key{};
};

// What a key press means. `mod` is SDL's modifier state (Shift, Ctrl, left Alt, Num Lock);
// right Alt and Ctrl+Alt are AltGr, which types characters.
KeyResult translate_key(SDL_Scancode scancode, SDL_Keycode sym, std::uint16_t mod);

// The PC's scan code (set 1, as the BIOS reports it) of a key position, 0 when it has none.
std::uint8_t pc_scan_code(SDL_Scancode scancode);

// The BIOS keys of typed text (UTF-8): each character that code page 437 has, with `scan`
// (the scan code of the key that typed a single character; 0 takes the US keyboard's).
std::vector<keyboard::Key> text_keys(std::string_view utf8, std::uint8_t scan);

} // namespace pc::window
