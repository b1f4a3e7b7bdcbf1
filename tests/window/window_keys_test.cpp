// The window's keys as the BIOS would give them.
#include "pc/window/window_keys.h"

#include <gtest/gtest.h>

namespace {

using pc::window::KeyAction;

// One key press and what is expected of it: scancode, sym and mod go to translate_key, action and
// bios are compared with its result, and what names the row when a check fails. The text tests
// further down need no such table, as they call text_keys directly.
struct Case {
    const char* what;
    SDL_Scancode scancode;
    SDL_Keycode sym;
    std::uint16_t mod;
    KeyAction action;
    std::uint16_t bios; // scan << 8 | ASCII, when action is bios_key
};

// The rows pin down which input decides. On the German layout Ctrl+Z has the scan code of the
// key's place (15h) but the control code of its letter (1Ah). Left Alt gives a BIOS key with ASCII
// 0, while right Alt, as AltGr, leaves the key to the text that follows. Num Lock turns keypad 8
// from the Up key into text. Rows with another action than bios_key hold 0 in the last column,
// which is not compared; Ctrl+Break also holds 0, but there it is the expected key.
const Case cases[] = {
    {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, 0, KeyAction::bios_key, 0x1C0D},
    {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, KeyAction::bios_key, 0x1C0D},
    {"Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, KeyAction::bios_key, 0x011B},
    {"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, KeyAction::bios_key, 0x0E08},
    {"Tab", SDL_SCANCODE_TAB, SDLK_TAB, 0, KeyAction::bios_key, 0x0F09},
    {"Shift+Tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT, KeyAction::bios_key, 0x0F00},
    {"Up", SDL_SCANCODE_UP, SDLK_UP, 0, KeyAction::bios_key, 0x4800},
    {"Down", SDL_SCANCODE_DOWN, SDLK_DOWN, 0, KeyAction::bios_key, 0x5000},
    {"Left", SDL_SCANCODE_LEFT, SDLK_LEFT, 0, KeyAction::bios_key, 0x4B00},
    {"Right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, 0, KeyAction::bios_key, 0x4D00},
    {"Home", SDL_SCANCODE_HOME, SDLK_HOME, 0, KeyAction::bios_key, 0x4700},
    {"End", SDL_SCANCODE_END, SDLK_END, 0, KeyAction::bios_key, 0x4F00},
    {"Page Up", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, 0, KeyAction::bios_key, 0x4900},
    {"Ins", SDL_SCANCODE_INSERT, SDLK_INSERT, 0, KeyAction::bios_key, 0x5200},
    {"Del", SDL_SCANCODE_DELETE, SDLK_DELETE, 0, KeyAction::bios_key, 0x5300},
    {"F1", SDL_SCANCODE_F1, SDLK_F1, 0, KeyAction::bios_key, 0x3B00},
    {"F10", SDL_SCANCODE_F10, SDLK_F10, 0, KeyAction::bios_key, 0x4400},
    {"Shift+F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_RSHIFT, KeyAction::bios_key, 0x5400},
    {"Ctrl+F2", SDL_SCANCODE_F2, SDLK_F2, KMOD_LCTRL, KeyAction::bios_key, 0x5F00},
    {"Alt+F3", SDL_SCANCODE_F3, SDLK_F3, KMOD_LALT, KeyAction::bios_key, 0x6A00},
    {"F12", SDL_SCANCODE_F12, SDLK_F12, 0, KeyAction::bios_key, 0x8600},
    {"Ctrl+A", SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL, KeyAction::bios_key, 0x1E01},
    {"Ctrl+Z", SDL_SCANCODE_Z, SDLK_z, KMOD_RCTRL, KeyAction::bios_key, 0x2C1A},
    {"Ctrl+C", SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, KeyAction::bios_key, 0x2E03},
    {"Ctrl+Z on a German layout", SDL_SCANCODE_Y, SDLK_z, KMOD_LCTRL, KeyAction::bios_key, 0x151A},
    {"Ctrl+[", SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, KMOD_LCTRL, KeyAction::bios_key, 0x1A1B},
    {"Ctrl+Left", SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_LCTRL, KeyAction::bios_key, 0x7300},
    {"Ctrl+Right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_LCTRL, KeyAction::bios_key, 0x7400},
    {"Ctrl+Up", SDL_SCANCODE_UP, SDLK_UP, KMOD_LCTRL, KeyAction::bios_key, 0x8D00},
    {"Ctrl+End", SDL_SCANCODE_END, SDLK_END, KMOD_LCTRL, KeyAction::bios_key, 0x7500},
    {"Ctrl+Home", SDL_SCANCODE_HOME, SDLK_HOME, KMOD_LCTRL, KeyAction::bios_key, 0x7700},
    {"Ctrl+Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL, KeyAction::bios_key, 0x1C0A},
    {"Ctrl+Break", SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_LCTRL, KeyAction::bios_key, 0x0000},
    {"Alt+X", SDL_SCANCODE_X, SDLK_x, KMOD_LALT, KeyAction::bios_key, 0x2D00},
    {"Alt+1", SDL_SCANCODE_1, SDLK_1, KMOD_LALT, KeyAction::bios_key, 0x7800},
    {"keypad 8 without Num Lock", SDL_SCANCODE_KP_8, SDLK_KP_8, 0, KeyAction::bios_key, 0x4800},
    {"keypad 8 with Num Lock", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, KeyAction::text_follows, 0},
    {"a", SDL_SCANCODE_A, SDLK_a, 0, KeyAction::text_follows, 0},
    {"Shift+1", SDL_SCANCODE_1, SDLK_1, KMOD_LSHIFT, KeyAction::text_follows, 0},
    {"space", SDL_SCANCODE_SPACE, SDLK_SPACE, 0, KeyAction::text_follows, 0},
    {"AltGr+Q", SDL_SCANCODE_Q, SDLK_q, KMOD_RALT, KeyAction::text_follows, 0},
    {"Shift alone", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, KeyAction::ignore, 0},
    {"F11", SDL_SCANCODE_F11, SDLK_F11, 0, KeyAction::full_screen, 0},
    {"Alt+Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, KeyAction::full_screen, 0},
    {"Print Screen", SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, 0, KeyAction::screenshot, 0},
};

TEST(WindowKeys, KeysGiveTheBiosCodes) {
    for (const Case& c : cases) {
        pc::window::KeyResult r = pc::window::translate_key(c.scancode, c.sym, c.mod);
        // Compared as int so that a failure prints plain numbers for the scoped enum.
        EXPECT_EQ(static_cast<int>(r.action), static_cast<int>(c.action)) << c.what;
        // For the other actions the key in the result is not looked at.
        if (c.action != KeyAction::bios_key) continue;
        // Enter's 0x1C0D splits into ASCII 0Dh here and scan code 1Ch on the next line.
        EXPECT_EQ(r.key.ascii, c.bios & 0xFF) << c.what;
        EXPECT_EQ(r.key.scan, c.bios >> 8) << c.what;
    }
}

// The second argument of text_keys is the scan code of the key that was pressed, and 0 means that
// none is known. Both ways are tried here.
TEST(WindowKeys, TextTakesTheScanCodeOfItsKey) {
    // "z" typed on a German layout comes from the key where a US keyboard has Y.
    auto keys = pc::window::text_keys("z", pc::window::pc_scan_code(SDL_SCANCODE_Y));
    // An ASSERT, since keys[0] must not be read from an empty result.
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].ascii, 'z');
    // Had the letter decided, this would be 2Ch, the scan code in the Ctrl+Z row of the table.
    EXPECT_EQ(keys[0].scan, 0x15);
    // Without a key, the US keyboard's scan code.
    keys = pc::window::text_keys("!", 0);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].ascii, '!');
    // 02h is the key of the digit 1, which gives the exclamation mark with Shift on a US keyboard.
    EXPECT_EQ(keys[0].scan, 0x02);
}

// The text comes in as UTF-8. The literals are split before A and b because both are hexadecimal
// digits: written in one piece, they would be read as part of the \x escape before them.
TEST(WindowKeys, TextBecomesCodePage437) {
    // e acute is 82h, the box corner U+2554 is C9h; the euro sign has no code and is left out.
    auto keys = pc::window::text_keys("\xC3\xA9\xE2\x95\x94\xE2\x82\xAC"
                                      "A",
                                      0);
    // Nine bytes hold four characters, of 2, 3, 3 and 1 bytes; without the euro sign three keys
    // remain.
    ASSERT_EQ(keys.size(), 3u);
    // C3 A9 decodes to U+00E9, which code page 437 has at 82h.
    EXPECT_EQ(keys[0].ascii, 0x82);
    EXPECT_EQ(keys[1].ascii, 0xC9);
    // A directly follows the box corner, so the dropped euro sign leaves no empty key in its
    // place.
    EXPECT_EQ(keys[2].ascii, 'A');
    // With 0 passed as the scan code, A gets that of its US key, 1Eh, as in the Ctrl+A row.
    EXPECT_EQ(keys[2].scan, 0x1E);
    // A broken sequence is skipped, what follows it kept.
    keys = pc::window::text_keys("\xC3"
                                 "b",
                                 0);
    // C3 opens a two-byte sequence, but b (62h) is no continuation byte, which would lie between
    // 80h and BFh. Only the C3 may be dropped: a decoder that skipped both bytes would return no
    // key here.
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].ascii, 'b');
}

} // namespace
