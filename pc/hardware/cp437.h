// Code page 437 and Unicode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc::cp437 {

// The Unicode code point shown for a CP437 byte (0 shows as a blank, the controls as the
// glyphs the PC draws for them).
char32_t to_unicode(std::uint8_t byte);

// The byte for a code point, or -1 when CP437 has none.
int from_unicode(char32_t cp);

// A CP437 string as UTF-8.
std::string to_utf8(const std::string& bytes);

// UTF-8, decoded in one place for the whole machine. The length of the sequence that `lead`
// starts (1 for a byte that starts none).
std::size_t utf8_length(unsigned char lead);

// Decodes the sequence at text[i] into `cp` and moves `i` past it. A broken or cut-short
// sequence gives false and moves `i` one byte on.
bool next_utf8(std::string_view text, std::size_t& i, char32_t& cp);

} // namespace pc::cp437
