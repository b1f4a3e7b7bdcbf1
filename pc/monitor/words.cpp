/*
 * Reads and writes the small text that ties a picture to its words, and decides which text may be
 * shown. parse cuts the text into lines and passes each value through safe_text, which walks it
 * with next_code_point; then it checks the picture line, the translation and the language.
 * file_text writes the same keys in the same order, so a change to one needs the other. Nothing
 * here opens a file or keeps state between calls.
 */
#include "pc/monitor/words.h"

#include <cstdio>

namespace pc::words {
namespace {

// Code points that could move the cursor, change colours, reorder what follows or hide text
// when they reach a terminal or a page.
bool unsafe(char32_t cp) {
    // Tab and line feed fall under the first test, so neither can stand inside a value.
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 ||
           cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069) || cp == 0x061C || cp == 0xFEFF ||
           (cp >= 0xFFF9 && cp <= 0xFFFB);
}

std::string hex(char32_t cp) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(cp));
    return text;
}

// "0123456789abcdef 640x154"; sizes of 1 to 4096 pixels.
bool parse_picture(const std::string& line, Picture& picture) {
    // The shortest good line has 20 characters: 16 digits, a blank and "1x1". This test also makes
    // the index 16 valid.
    if (line.size() < 20 || line[16] != ' ') return false;
    picture.digest = line.substr(0, 16);
    if (picture.digest.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
    int* sides[2] = {&picture.width, &picture.height};
    std::size_t at = 17;
    for (int i = 0; i < 2; ++i) {
        std::size_t start = at;
        int value = 0;
        // At most four digits are taken, so value cannot overflow. In "12345x1" the 5 is left over
        // and fails the test for 'x'.
        while (at < line.size() && line[at] >= '0' && line[at] <= '9' && at - start < 4)
            value = value * 10 + (line[at++] - '0');
        if (at == start || value < 1 || value > 4096) return false;
        *sides[i] = value;
        // The 'x' is stepped over only after the width; after the height, the final return demands
        // that nothing follows.
        if (i == 0 && (at >= line.size() || line[at++] != 'x')) return false;
    }
    return at == line.size();
}

} // namespace

// The caller must make sure that `at` is below text.size(), since the first byte is read before
// any check. On failure `at` and `cp` stay as they were.
bool next_code_point(std::string_view text, std::size_t& at, char32_t& cp) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char b = byte(at);
    int extra = b < 0x80             ? 0
                : (b & 0xE0) == 0xC0 ? 1
                : (b & 0xF0) == 0xE0 ? 2
                : (b & 0xF8) == 0xF0 ? 3
                                     : -1;
    // The last byte of the sequence would be at `at + extra`, so a sequence cut off by the end of
    // the text is refused before it is read.
    if (extra < 0 || at + static_cast<std::size_t>(extra) >= text.size()) return false;
    // The mask keeps the lead byte's payload: 1Fh, 0Fh or 07h for one, two or three further bytes.
    // E2 82 AC gives 2, then 82h, then 20ACh.
    char32_t value = extra == 0 ? b : b & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        unsigned char c = byte(at + static_cast<std::size_t>(i));
        if ((c & 0xC0) != 0x80) return false;
        value = value << 6 | (c & 0x3F);
    }
    // The least value that needs each length; C0 80 decodes to 0, below 80h, and is refused as
    // overlong.
    static constexpr char32_t least[4] = {0, 0x80, 0x800, 0x10000};
    if (value < least[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return false;
    at += static_cast<std::size_t>(extra) + 1;
    cp = value;
    return true;
}

bool safe_text(std::string_view text, std::string& reason) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t start = at;
        char32_t cp = 0;
        if (!next_code_point(text, at, cp)) {
            reason = "not UTF-8 at byte " + std::to_string(start);
            return false;
        }
        if (unsafe(cp)) {
            reason = (cp == 0x1B ? "an escape sequence" : "the control character " + hex(cp)) +
                     " at byte " + std::to_string(start);
            return false;
        }
    }
    return true;
}

std::string picture_digest(std::string_view picture_bytes) {
    // FNV-1a, the digest words files carry. Eight bytes a turn of the loop: every picture a
    // command shows is digested, and the loop's own count and test were half of the cost.
    std::uint64_t h = 0xCBF29CE484222325ull;
    auto step = [&h](char c) {
        // The cast keeps bytes from 80h up from being sign-extended into the upper bits of the
        // hash. The multiplication wraps modulo 2^64.
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001B3ull;
    };
    const char* p = picture_bytes.data();
    std::size_t n = picture_bytes.size();
    for (; n >= 8; n -= 8, p += 8) {
        step(p[0]);
        step(p[1]);
        step(p[2]);
        step(p[3]);
        step(p[4]);
        step(p[5]);
        step(p[6]);
        step(p[7]);
    }
    for (; n > 0; --n, ++p) step(*p);
    char text[17];
    // Zero-padded to 16 lower-case digits, the only form parse_picture accepts; the 17th char is
    // the terminator.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// Values are written unchecked. One that holds a line feed makes more than five lines, which parse
// refuses.
std::string file_text(const Words& words, const Picture& picture) {
    return "picture " + picture.digest + " " + std::to_string(picture.width) + "x" +
           std::to_string(picture.height) + "\nlanguage " + words.language + "\ntranslation " +
           words.translation + "\npronunciation " + words.pronunciation + "\nenglish " +
           words.english + "\n";
}

bool parse(std::string_view text, Words& words, Picture& picture, std::string& reason) {
    // Cleared first so that nothing of an earlier file survives; after a refusal they may still be
    // partly filled.
    words = {};
    picture = {};
    std::string picture_line;
    if (text.size() > file_bound) {
        reason = "larger than " + std::to_string(file_bound) + " bytes";
        return false;
    }
    // Line feeds end the lines; anything else below 20h is refused with the text.
    static constexpr std::string_view keys[5] = {"picture", "language", "translation",
                                                 "pronunciation", "english"};
    std::string* values[5] = {&picture_line, &words.language, &words.translation,
                              &words.pronunciation, &words.english};
    std::size_t at = 0;
    for (int i = 0; i < 5; ++i) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            reason = "no line \"" + std::string(keys[i]) + "\"";
            return false;
        }
        std::string_view line = text.substr(at, end - at);
        // The size test comes before the index, so a line of the bare key is refused, while
        // "pronunciation " with its blank gives an empty value.
        if (!line.starts_with(keys[i]) || line.size() == keys[i].size() ||
            line[keys[i].size()] != ' ') {
            reason =
                "line " + std::to_string(i + 1) + " is not \"" + std::string(keys[i]) + " ...\"";
            return false;
        }
        std::string_view value = line.substr(keys[i].size() + 1);
        if (!safe_text(value, reason)) {
            // The byte number in the reason counts from the start of the value, not of the line or
            // file.
            reason = std::string(keys[i]) + ": " + reason;
            return false;
        }
        *values[i] = std::string(value);
        at = end + 1;
    }
    // After the fifth line feed `at` must be the end of the text, so the last line needs its line
    // feed and nothing may follow it.
    if (at != text.size()) {
        reason = "more than five lines";
        return false;
    }
    if (!parse_picture(picture_line, picture)) {
        reason = "the picture is not named by its digest (16 hex digits) and size (WxH)";
        return false;
    }
    if (words.translation.empty()) {
        reason = "no translation";
        return false;
    }
    if (words.language.empty() || words.language.size() > 35 ||
        words.language.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                         "0123456789-") != std::string::npos) {
        reason = "the language is not a tag (letters, digits and hyphens)";
        return false;
    }
    return true;
}

std::string path_beside(const std::string& picture_path) {
    std::size_t slash = picture_path.find_last_of("/\\");
    std::size_t dot = picture_path.rfind('.');
    // A dot before the last separator belongs to a directory: "a.b/PIC" becomes "a.b/PIC.wds", not
    // "a.wds".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return picture_path + ".wds";
    return picture_path.substr(0, dot) + ".wds";
}

} // namespace pc::words
