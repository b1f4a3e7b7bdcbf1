// The words of a picture: what mklang drew into it (the translation, its pronunciation line,
// the English phrase), in a small UTF-8 file beside it ("12JAP.wds" beside "12JAP.gtd"), so
// that presenters can show them as text. The DOS programs never read it.
//
// The file is five lines, each a key, a blank and its value:
//   picture 0123456789abcdef 640x154   (FNV-1a 64 of the picture file's bytes, 16 hex
//                                       digits, and its size in pixels)
//   language ja                        (the translation's language tag: a reader's voice,
//                                       a page's glyphs)
//   translation ...
//   pronunciation ...          (may be empty)
//   english ...
// A file that is larger than `file_bound`, not UTF-8, or holds a control character, an
// escape sequence or a direction override anywhere is refused whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc::words {

inline constexpr std::size_t file_bound = 2048;

struct Words {
    std::string language; // "ja", "zh-Hans", "ar": letters, digits and hyphens
    std::string translation;
    std::string pronunciation;
    std::string english;
    bool operator==(const Words&) const = default;
};

// The picture a words file belongs to.
struct Picture {
    std::string digest;
    int width = 0, height = 0;
    bool operator==(const Picture&) const = default;
};

// The digest the words file names its picture by.
std::string picture_digest(std::string_view picture_bytes);

// The file's text.
std::string file_text(const Words& words, const Picture& picture);

// Reads a words file's text; false with the reason (for the journal) when it is refused.
bool parse(std::string_view text, Words& words, Picture& picture, std::string& reason);

// True when `text` is UTF-8 that may reach a terminal or a page as it is: no C0 or C1
// control, no DEL, no line or paragraph separator, no direction mark, embedding, override
// or isolate, no byte-order mark; else false with the reason.
bool safe_text(std::string_view text, std::string& reason);

// The next code point of UTF-8 `text` at `at` (moved past it); false at a malformed or
// overlong sequence, a surrogate or past U+10FFFF.
bool next_code_point(std::string_view text, std::size_t& at, char32_t& cp);

// The words file's name beside a picture file: its extension replaced by ".wds".
std::string path_beside(const std::string& picture_path);

} // namespace pc::words
