#include "pc/host/shown_text.h"

namespace pc {
namespace {

const char hex[] = "0123456789ABCDEF";

void hex_byte(std::string& out, unsigned char c) {
    out += "\\x";
    out += hex[c >> 4];
    out += hex[c & 15];
}

// The length of the UTF-8 character at `at`, 0 when none starts there; `cp` its code point.
std::size_t utf8_at(std::string_view s, std::size_t at, char32_t& cp) {
    auto c = static_cast<unsigned char>(s[at]);
    std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (n == 0 || c > 0xF4 || at + n > s.size()) return 0;
    cp = c & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i) {
        auto k = static_cast<unsigned char>(s[at + i]);
        if ((k & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (k & 0x3F);
    }
    bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// Whether the byte at `at` is shown as an escape: a control character, DEL, or a byte of no
// character that may be shown as it is.
bool escaped_at(std::string_view s, std::size_t at) {
    auto c = static_cast<unsigned char>(s[at]);
    if (c < 0x80) return c < 0x20 || c == 0x7F;
    char32_t cp = 0;
    return utf8_at(s, at, cp) == 0 || cp < 0xA0;
}

} // namespace

std::string shown_escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\r' || c == '\t') {
            out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            hex_byte(out, c);
        } else if (c == '\\') {
            char next = i + 1 < text.size() ? text[i + 1] : '\0';
            // Before the escape of the byte after it, it would read as an escape too.
            bool ambiguous = next == 'n' || next == 'r' || next == 't' || next == 'x' ||
                             next == '\\' || (i + 1 < text.size() && escaped_at(text, i + 1));
            out += ambiguous ? "\\\\" : "\\";
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            char32_t cp = 0;
            std::size_t n = utf8_at(text, i, cp);
            if (n == 0 || cp < 0xA0) {
                for (std::size_t k = 0; k < (n ? n : 1); ++k)
                    hex_byte(out, static_cast<unsigned char>(text[i + k]));
                i += n ? n : 1;
            } else {
                out.append(text.substr(i, n));
                i += n;
            }
            continue;
        }
        ++i;
    }
    return out;
}

} // namespace pc
