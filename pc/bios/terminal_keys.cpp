/*
 * Turns the bytes a terminal sends into BIOS keys, one byte at a time. Bytes go in through
 * decoder_feed; finished keys queue in the decoder and come out through decoder_next. Between
 * calls, pending holds the start of an escape sequence or UTF-8 character, and its first byte
 * tells which. There is no clock here, so the caller decides when a lone ESC has waited long
 * enough and calls decoder_flush.
 */
#include "pc/bios/terminal_keys.h"

#include "pc/hardware/cp437.h"

#include <cstdlib>

namespace pc::keyboard {
namespace {

Key extended(std::uint8_t scan) {
    return {0, scan};
}

// "ESC [ params final" and "ESC O final": the key, or {0, 0xFF} for one we do not know.
Key decode_sequence(const std::string& seq) {
    // At least three bytes must be here, ESC, '[' or 'O', and the final byte, or the length given
    // to substr wraps round.
    char final = seq.back();
    bool ss3 = seq[1] == 'O';
    std::string params = seq.substr(2, seq.size() - 3);
    int first = std::atoi(params.c_str());
    // The modifier follows the semicolon: ESC [ 1 ; 5 C has first 1 and modifier 5, so it is
    // Ctrl-Right.
    int modifier = 1;
    if (auto semi = params.find(';'); semi != std::string::npos)
        modifier = std::atoi(params.c_str() + semi + 1);
    bool ctrl = modifier == 5;
    switch (final) {
    case 'A': return extended(scan::up);
    case 'B': return extended(scan::down);
    case 'C': return extended(ctrl ? scan::ctrl_right : scan::right);
    case 'D': return extended(ctrl ? scan::ctrl_left : scan::left);
    case 'H': return extended(ctrl ? scan::ctrl_home : scan::home);
    case 'F': return extended(ctrl ? scan::ctrl_end : scan::end);
    case 'P': return extended(scan::f1);
    case 'Q': return extended(scan::f1 + 1);
    case 'R': return extended(scan::f1 + 2);
    case 'S': return extended(scan::f1 + 3);
    case '~': break;
    default: return {0, 0xFF};
    }
    if (ss3) return {0, 0xFF};
    switch (first) {
    case 1:
    case 7: return extended(ctrl ? scan::ctrl_home : scan::home);
    case 2: return extended(scan::insert);
    case 3: return extended(scan::del);
    case 4:
    case 8: return extended(ctrl ? scan::ctrl_end : scan::end);
    case 5: return extended(scan::page_up);
    case 6: return extended(scan::page_down);
    // F1 to F5 are 11 to 15 and F6 to F10 are 17 to 21, with 16 skipped: 21 gives 3Bh + 5 + 4 =
    // 44h, F10.
    case 11:
    case 12:
    case 13:
    case 14: return extended(static_cast<std::uint8_t>(scan::f1 + first - 11));
    case 15: return extended(scan::f1 + 4);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return extended(static_cast<std::uint8_t>(scan::f1 + 5 + first - 17));
    case 23: return extended(scan::f11);
    case 24: return extended(scan::f12);
    default: return {0, 0xFF};
    }
}

// Scan code FFh with ASCII 0 marks an unknown sequence and is dropped here; Ctrl-Break, {0, 0},
// passes.
void emit(TerminalDecoder& d, Key k) {
    if (!(k.ascii == 0 && k.scan == 0xFF)) d.keys.push_back(k);
}

void emit_byte(TerminalDecoder& d, unsigned char b) {
    switch (b) {
    case 3: emit(d, ctrl_break); return;  // Ctrl-C at a terminal is Ctrl-Break
    case 127: emit(d, {8, 0x0E}); return; // the terminal's Backspace
    case 13: emit(d, {13, 0x1C}); return;
    default: emit(d, {b, scan_for_ascii(b)});
    }
}

// Alt with a key gives the key's scan code, the top row's its own (alt_scan).
Key alt_key(unsigned char b) {
    return extended(alt_scan(scan_for_ascii(b)));
}

} // namespace

void decoder_feed(TerminalDecoder& d, unsigned char byte) {
    if (d.pending.empty()) {
        if (byte == 27 || byte >= 0xC0)
            d.pending = static_cast<char>(byte);
        else if (byte < 0x80)
            emit_byte(d, byte);
        return; // a stray continuation byte is dropped
    }
    unsigned char lead = static_cast<unsigned char>(d.pending[0]);
    if (lead == 27) {
        if (d.pending.size() == 1) {
            if (byte == '[' || byte == 'O') {
                d.pending += static_cast<char>(byte);
                return;
            }
            d.pending.clear();
            // Terminals send Alt with a printable key as Esc and that key, at once: the BIOS
            // gives ASCII 0 and the key's scan code for it.
            if (byte >= 0x20 && byte < 0x7F) {
                emit(d, alt_key(byte));
                return;
            }
            // ESC and a control byte are two keys. With pending empty again, the second call
            // starts afresh, so ESC ESC gives one Esc key and leaves the second ESC pending.
            emit(d, {27, 0x01});
            decoder_feed(d, byte);
            return;
        }
        d.pending += static_cast<char>(byte);
        if (byte >= 0x40 && byte <= 0x7E) { // the final byte
            emit(d, decode_sequence(d.pending));
            // Without this limit, a sequence with no final byte would swallow all later typing.
            d.pending.clear();
        } else if (d.pending.size() > 16) {
            d.pending.clear();
        }
        return;
    }
    d.pending += static_cast<char>(byte);
    if (d.pending.size() < cp437::utf8_length(lead)) return;
    std::size_t at = 0;
    char32_t cp = 0;
    bool whole = cp437::next_utf8(d.pending, at, cp);
    d.pending.clear();
    int b = whole ? cp437::from_unicode(cp) : -1;
    // Characters outside CP437 and broken UTF-8 give no key. Zero is left out too, as {0, 0} would
    // read as Ctrl-Break.
    if (b > 0) emit(d, {static_cast<std::uint8_t>(b), 0});
}

bool decoder_pending(const TerminalDecoder& d) {
    return !d.pending.empty();
}

void decoder_flush(TerminalDecoder& d) {
    if (d.pending.size() == 1 && d.pending[0] == 27) emit(d, {27, 0x01});
    d.pending.clear();
}

// Gives the oldest key first; key is left alone when none is queued.
bool decoder_next(TerminalDecoder& d, Key& key) {
    if (d.keys.empty()) return false;
    key = d.keys.front();
    d.keys.pop_front();
    return true;
}

} // namespace pc::keyboard
