/*
 * Turns UTF-8 phrases into fixed-width code page 437 records, joined in catalogue order, and stops
 * at the first phrase that cannot be encoded.
 */
#include "tools/mklang/catalogue.h"

#include "pc/hardware/cp437.h"

#include <glib.h>

#include <cstdio>

namespace mklang {

bool encode_record(const std::string& utf8, std::string& record, std::string& reason) {
    record.clear();
    // The text must be valid UTF-8, which these GLib calls do not check; reading ends at the first
    // NUL.
    for (const char* p = utf8.c_str(); *p; p = g_utf8_next_char(p)) {
        gunichar cp = g_utf8_get_char(p);
        // Controls would be drawn as the PC's glyphs for them: never what an author meant.
        int byte = cp < 0x20 ? -1 : pc::cp437::from_unicode(static_cast<char32_t>(cp));
        if (byte < 0) {
            // g_unichar_to_utf8 writes no closing NUL, so the zeroed array supplies it.
            char shown[8] = {}, hex[16] = {};
            g_unichar_to_utf8(cp, shown);
            std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
            reason = "\"" + std::string(shown) + "\" (" + hex + ") has no code page 437 character";
            return false;
        }
        record += static_cast<char>(byte);
    }
    // Each character is one byte by now: 75 times "é" fits, though it was 150 bytes of UTF-8.
    if (record.size() > record_length) {
        reason = "the phrase is " + std::to_string(record.size()) + " characters long, " +
                 std::to_string(record_length) + " at most";
        return false;
    }
    record.resize(record_length, ' ');
    return true;
}

bool encode_catalogue(const Catalogue& catalogue, std::string& bytes, SourceError& error) {
    bytes.clear();
    for (const CatalogueLine& phrase : catalogue.phrases) {
        std::string record, reason;
        if (!encode_record(phrase.text, record, reason)) {
            error = {catalogue.file, phrase.line, reason};
            return false;
        }
        // With records of 75 bytes, the third phrase begins at byte 150.
        bytes += record;
    }
    return true;
}

} // namespace mklang
