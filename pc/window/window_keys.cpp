/*
 * Turns SDL key presses and typed text into the ASCII and scan code pairs of the BIOS. A press
 * goes through translate_key(), whose tests run in a fixed order: modifiers, window keys, keypad,
 * function keys, special keys, then printing keys, so an earlier match hides a later one. Where it
 * answers text_follows, the character is left to text_keys(), which takes the scan code from its
 * caller. The tables are constant and no state is kept between calls.
 */
#include "pc/window/window_keys.h"

#include "pc/hardware/cp437.h"

namespace pc::window {
namespace {

using keyboard::Key;

// The low byte is the ASCII code and the high byte the scan code: 0x1C0D becomes ASCII 0x0D, scan
// 0x1C.
Key key_of(std::uint16_t bios) {
    return {static_cast<std::uint8_t>(bios & 0xFF), static_cast<std::uint8_t>(bios >> 8)};
}

// Keys that give no character, or a fixed one: the BIOS word (scan << 8 | ASCII) alone, with
// Shift, with Ctrl and with Alt (0: the BIOS gives nothing for that combination).
struct SpecialKey {
    SDL_Scancode scancode;
    std::uint16_t plain, shift, ctrl, alt;
};

// F12 stands here because its codes do not continue the run that translate_key() computes for F1
// to F10. The only zeros are for Alt with either Enter, which translate_key() takes as full screen
// before it looks here.
constexpr SpecialKey special_keys[] = {
    {SDL_SCANCODE_RETURN, 0x1C0D, 0x1C0D, 0x1C0A, 0},
    {SDL_SCANCODE_KP_ENTER, 0x1C0D, 0x1C0D, 0x1C0A, 0},
    {SDL_SCANCODE_ESCAPE, 0x011B, 0x011B, 0x011B, 0x0100},
    {SDL_SCANCODE_BACKSPACE, 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {SDL_SCANCODE_TAB, 0x0F09, 0x0F00, 0x9400, 0xA500},
    {SDL_SCANCODE_UP, 0x4800, 0x4800, 0x8D00, 0x9800},
    {SDL_SCANCODE_DOWN, 0x5000, 0x5000, 0x9100, 0xA000},
    {SDL_SCANCODE_LEFT, 0x4B00, 0x4B00, 0x7300, 0x9B00},
    {SDL_SCANCODE_RIGHT, 0x4D00, 0x4D00, 0x7400, 0x9D00},
    {SDL_SCANCODE_HOME, 0x4700, 0x4700, 0x7700, 0x9700},
    {SDL_SCANCODE_END, 0x4F00, 0x4F00, 0x7500, 0x9F00},
    {SDL_SCANCODE_PAGEUP, 0x4900, 0x4900, 0x8400, 0x9900},
    {SDL_SCANCODE_PAGEDOWN, 0x5100, 0x5100, 0x7600, 0xA100},
    {SDL_SCANCODE_INSERT, 0x5200, 0x5200, 0x9200, 0xA200},
    {SDL_SCANCODE_DELETE, 0x5300, 0x5300, 0x9300, 0xA300},
    {SDL_SCANCODE_F12, 0x8600, 0x8800, 0x8A00, 0x8C00},
    {SDL_SCANCODE_SPACE, 0x3920, 0x3920, 0x3920, 0x3900},
};

// The keypad without Num Lock: the cursor and editing keys.
struct KeypadKey {
    SDL_Scancode keypad, as;
};
// Also serves as the list of keys that is_keypad_number() knows. Keypad 5 has no entry, so it goes
// on to the printing keys with its scan code from scan_codes.
constexpr KeypadKey keypad_keys[] = {
    {SDL_SCANCODE_KP_7, SDL_SCANCODE_HOME},   {SDL_SCANCODE_KP_8, SDL_SCANCODE_UP},
    {SDL_SCANCODE_KP_9, SDL_SCANCODE_PAGEUP}, {SDL_SCANCODE_KP_4, SDL_SCANCODE_LEFT},
    {SDL_SCANCODE_KP_6, SDL_SCANCODE_RIGHT},  {SDL_SCANCODE_KP_1, SDL_SCANCODE_END},
    {SDL_SCANCODE_KP_2, SDL_SCANCODE_DOWN},   {SDL_SCANCODE_KP_3, SDL_SCANCODE_PAGEDOWN},
    {SDL_SCANCODE_KP_0, SDL_SCANCODE_INSERT}, {SDL_SCANCODE_KP_PERIOD, SDL_SCANCODE_DELETE},
};

// Set 1 scan codes of the main block, by SDL's (USB) key positions.
struct ScanCode {
    SDL_Scancode scancode;
    std::uint8_t pc;
};
// Goes by position and not by the letter the layout puts there. Enter, Tab, the arrows and the
// like are left out, as special_keys holds their whole word; pc_scan_code() gives 0 for them.
constexpr ScanCode scan_codes[] = {
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_KP_DIVIDE, 0x35},
};

// Ctrl with the keys that give a control character besides the letters.
struct CtrlCharacter {
    SDL_Keycode sym;
    std::uint8_t ascii;
};
// Matched by the layout's symbol, unlike the tables above, while the scan code still comes from
// the position. Ctrl+2 gives ASCII 0, so on a US keyboard only scan code 0x03 tells what was
// pressed.
constexpr CtrlCharacter ctrl_characters[] = {
    {SDLK_LEFTBRACKET, 0x1B}, {SDLK_BACKSLASH, 0x1C}, {SDLK_RIGHTBRACKET, 0x1D},
    {SDLK_6, 0x1E},           {SDLK_MINUS, 0x1F},     {SDLK_2, 0x00},
};

// Alt with a digit or - and =: the top row's own codes (keyboard::alt_scan); 0 for others.
std::uint8_t alt_digit_scan(SDL_Scancode sc) {
    std::uint8_t scan = pc_scan_code(sc);
    std::uint8_t alt = keyboard::alt_scan(scan);
    // A scan code that comes back unchanged counts as having no Alt code of its own.
    return alt != scan ? alt : 0;
}

bool is_modifier(SDL_Scancode sc) {
    // SDL numbers the left and right Ctrl, Shift, Alt and GUI keys in one run, so the range covers
    // all eight.
    return (sc >= SDL_SCANCODE_LCTRL && sc <= SDL_SCANCODE_RGUI) || sc == SDL_SCANCODE_CAPSLOCK ||
           sc == SDL_SCANCODE_NUMLOCKCLEAR || sc == SDL_SCANCODE_MODE ||
           sc == SDL_SCANCODE_APPLICATION;
}

bool is_keypad_number(SDL_Scancode sc) {
    for (const KeypadKey& k : keypad_keys)
        if (k.keypad == sc) return true;
    return false;
}

KeyResult bios(std::uint16_t word) {
    return {KeyAction::bios_key, key_of(word)};
}

} // namespace

std::uint8_t pc_scan_code(SDL_Scancode scancode) {
    for (const ScanCode& s : scan_codes)
        if (s.scancode == scancode) return s.pc;
    return 0;
}

KeyResult translate_key(SDL_Scancode sc, SDL_Keycode sym, std::uint16_t mod) {
    const bool shift = mod & KMOD_SHIFT;
    const bool ctrl = mod & KMOD_CTRL;
    // Left Alt together with Ctrl counts as AltGr, so alt and ctrl are never both true. ctrl does
    // stay true beside alt_gr: Ctrl+Alt+Left still takes the Ctrl column, 0x7300.
    const bool alt = (mod & KMOD_LALT) && !ctrl;
    const bool alt_gr = (mod & (KMOD_RALT | KMOD_MODE)) || ((mod & KMOD_LALT) && ctrl);

    if (is_modifier(sc)) return {};
    if (sc == SDL_SCANCODE_F11) return {KeyAction::full_screen, {}};
    if (sc == SDL_SCANCODE_PRINTSCREEN) return {KeyAction::screenshot, {}};
    // Must come before special_keys, where Enter would match first.
    if (alt && (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER))
        return {KeyAction::full_screen, {}};
    if (ctrl && (sc == SDL_SCANCODE_PAUSE || sc == SDL_SCANCODE_SCROLLLOCK))
        return {KeyAction::bios_key, keyboard::ctrl_break};

    // The keypad types digits under Num Lock; without it, it is the cursor block.
    if (is_keypad_number(sc)) {
        // Ctrl or Alt makes these keys the cursor block even under Num Lock: Ctrl with keypad 7
        // becomes Home and gives 0x7700.
        if ((mod & KMOD_NUM) && !ctrl && !alt) return {KeyAction::text_follows, {}};
        // Rewrites sc for the lookups below. No replacement is itself a keypad key, so going on
        // through the table changes nothing more.
        for (const KeypadKey& k : keypad_keys)
            if (k.keypad == sc) sc = k.as;
    }

    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) {
        auto i = static_cast<std::uint16_t>(sc - SDL_SCANCODE_F1);
        // Each base is the word for F1, and each further key adds one to the scan byte: Shift+F3
        // is 0x5400 + 0x0200 = 0x5600. Ctrl wins over Shift when both are held.
        std::uint16_t base = alt ? 0x6800 : ctrl ? 0x5E00 : shift ? 0x5400 : 0x3B00;
        return bios(static_cast<std::uint16_t>(base + (i << 8)));
    }
    for (const SpecialKey& k : special_keys) {
        if (k.scancode != sc) continue;
        // Space types a blank through the text event, like any other character.
        if (sc == SDL_SCANCODE_SPACE && !ctrl && !alt) return {KeyAction::text_follows, {}};
        // Same precedence as for the function keys: Ctrl+Shift+Left gives the Ctrl word, 0x7300.
        std::uint16_t word = alt ? k.alt : ctrl ? k.ctrl : shift ? k.shift : k.plain;
        return word ? bios(word) : KeyResult{};
    }

    const std::uint8_t scan = pc_scan_code(sc);
    // Has to come before the Ctrl test: AltGr may arrive as Ctrl+Alt, and its character would
    // otherwise turn into a control code or be dropped.
    if (alt_gr) return {KeyAction::text_follows, {}};
    if (ctrl) {
        // The letter comes from the layout and the scan code from the position: Ctrl+C on a US
        // keyboard is ASCII 3, scan 0x2E.
        if (sym >= SDLK_a && sym <= SDLK_z)
            return {KeyAction::bios_key, {static_cast<std::uint8_t>(sym - SDLK_a + 1), scan}};
        for (const CtrlCharacter& c : ctrl_characters)
            if (c.sym == sym) return {KeyAction::bios_key, {c.ascii, scan}};
        return {};
    }
    if (alt) {
        // Asked first, because the top row has ordinary scan codes too and would be reported with
        // those. Other keys keep theirs with ASCII 0: Alt+A is 0, 0x1E.
        if (std::uint8_t digit = alt_digit_scan(sc)) return {KeyAction::bios_key, {0, digit}};
        return scan ? KeyResult{KeyAction::bios_key, {0, scan}} : KeyResult{};
    }
    // A printable key: its character (as the keyboard layout and Shift make it) follows.
    if (scan || (sym >= 32 && sym < 127)) return {KeyAction::text_follows, {}};
    return {};
}

std::vector<keyboard::Key> text_keys(std::string_view utf8, std::uint8_t scan) {
    // All characters are decoded before any key is made, since their number decides whose scan
    // code is used.
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        // The loop has no step of its own; it relies on next_utf8() moving i on, for a broken byte
        // as well.
        if (cp437::next_utf8(utf8, i, cp)) points.push_back(cp); // a broken byte is skipped
    }
    std::vector<keyboard::Key> keys;
    for (char32_t cp : points) {
        int byte = cp437::from_unicode(cp);
        // Drops characters outside the code page, and NUL, which would look like a key without a
        // character.
        if (byte <= 0) continue;
        auto ascii = static_cast<std::uint8_t>(byte);
        // The caller's scan code fits only a single character: "a" with 0x1E gives 0x61, 0x1E. In
        // longer text each character takes the code of its own US key. The count includes
        // characters dropped above.
        std::uint8_t s = points.size() == 1 && scan ? scan : keyboard::scan_for_ascii(ascii);
        keys.push_back({ascii, s});
    }
    return keys;
}

} // namespace pc::window
