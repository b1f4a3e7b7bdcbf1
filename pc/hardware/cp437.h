// Code page 437 and Unicode.
#pragma once

#include <cstdint>
#include <string>

namespace pc::cp437 {

// The Unicode code point shown for a CP437 byte (0 shows as a blank, the controls as the
// glyphs the PC draws for them).
char32_t to_unicode(std::uint8_t byte);

// The byte for a code point, or -1 when CP437 has none.
int from_unicode(char32_t cp);

// A CP437 string as UTF-8.
std::string to_utf8(const std::string& bytes);

} // namespace pc::cp437
