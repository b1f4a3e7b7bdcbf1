// Decoding a terminal's bytes into BIOS keys: escape sequences for the cursor, editing and
// function keys, UTF-8 for characters CP437 has, Ctrl-C as Ctrl-Break.
#pragma once

#include "pc/bios/keyboard.h"

#include <deque>
#include <string>

namespace pc::keyboard {

struct TerminalDecoder {
    std::string pending; // an escape sequence or UTF-8 character not yet complete
    std::deque<Key> keys;
};

void decoder_feed(TerminalDecoder& d, unsigned char byte);
// True while a sequence is incomplete (a lone ESC so far, say).
bool decoder_pending(const TerminalDecoder& d);
// Ends what is pending: a lone ESC becomes the Esc key, anything else is dropped.
void decoder_flush(TerminalDecoder& d);
bool decoder_next(TerminalDecoder& d, Key& key);

} // namespace pc::keyboard
