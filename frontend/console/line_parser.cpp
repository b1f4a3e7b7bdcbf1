// The typed line's items: blanks, tabs and line feeds before an item are skipped, and after
// it only blanks may follow.
#include "frontend/console/line_parser.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace console {
namespace {

// An index equal to the line's size means nothing but skipped characters; both parsers rely on
// that for an empty line.
std::size_t skip_leading(const Text& line) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n')) ++i;
    return i;
}

// True as well when i is already at the end, so an item that closes the line passes.
bool only_blanks_from(const Text& line, std::size_t i) {
    for (; i < line.size(); ++i)
        if (line[i] != ' ') return false;
    return true;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The 99 lies above both bases, so a character that is no digit gives -1, as does an 8 in octal;
// either ends the caller's digit loop.
int digit_value(char c, int base) {
    int v = is_digit(c)              ? c - '0'
            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                     : 99;
    return v < base ? v : -1;
}

// &H hexadecimal, &O or & alone octal.
NumberItem parse_radix(const Text& line, std::size_t i) {
    // Octal stands unless an H follows: "&17" gives 1 * 8 + 7 = 15, "&H1F" gives 1 * 16 + 15 = 31.
    int base = 8;
    if (i < line.size() && (line[i] == 'H' || line[i] == 'h')) {
        base = 16;
        ++i;
    } else if (i < line.size() && (line[i] == 'O' || line[i] == 'o')) {
        ++i;
    }
    // Summed as a double so that a value too large for a single can still be compared with FLT_MAX
    // before it is narrowed.
    double value = 0;
    std::size_t start = i;
    for (int d; i < line.size() && (d = digit_value(line[i], base)) >= 0; ++i)
        value = value * base + d;
    // Refuses a prefix without digits, and also "&18", where the loop stops at the 8.
    if (i == start || !only_blanks_from(line, i)) return {NumberStatus::redo, 0};
    if (value > FLT_MAX) return {NumberStatus::overflow, 0};
    return {NumberStatus::ok, static_cast<float>(value)};
}

} // namespace

TextItem parse_text_item(const Text& line) {
    std::size_t i = skip_leading(line);
    if (i < line.size() && line[i] == '"') {
        std::size_t close = line.find('"', i + 1);
        // Without a closing quote the rest of the line is the text, trailing blanks included.
        if (close == Text::npos) return {true, line.substr(i + 1)};
        if (!only_blanks_from(line, close + 1)) return {false, {}};
        return {true, line.substr(i + 1, close - i - 1)};
    }
    // Only unquoted text gets here, so a comma between quotes is kept.
    std::size_t comma = line.find(',', i);
    // Whatever follows a comma is left over, the comma included.
    if (comma != Text::npos) return {false, {}};
    Text item = line.substr(i);
    while (!item.empty() && item.back() == ' ') item.pop_back();
    return {true, item};
}

NumberItem parse_number_item(const Text& line) {
    std::size_t i = skip_leading(line);
    // An empty line counts as 0 and is not asked for again.
    if (i == line.size()) return {NumberStatus::ok, 0};
    if (line[i] == '&') return parse_radix(line, i + 1);

    // Decimal: sign, digits, point, digits, then an exponent with E or D.
    Text number;
    if (line[i] == '+' || line[i] == '-') number += line[i++];
    // Counted on both sides of the point: "5." and ".5" pass, while "-" or "." alone is refused.
    std::size_t digits = 0;
    for (; i < line.size() && is_digit(line[i]); ++i, ++digits) number += line[i];
    if (i < line.size() && line[i] == '.') {
        number += line[i++];
        for (; i < line.size() && is_digit(line[i]); ++i, ++digits) number += line[i];
    }
    if (digits == 0) return {NumberStatus::redo, 0};
    if (i < line.size() && (line[i] == 'E' || line[i] == 'e' || line[i] == 'D' || line[i] == 'd')) {
        ++i;
        // strtof knows no D exponent, so "1D3" is handed over as "1e3".
        Text exponent = "e";
        if (i < line.size() && (line[i] == '+' || line[i] == '-')) exponent += line[i++];
        std::size_t exponent_digits = 0;
        for (; i < line.size() && is_digit(line[i]); ++i, ++exponent_digits) exponent += line[i];
        // "1E" is 1, as the letter without digits adds nothing.
        if (exponent_digits > 0) number += exponent;
    }
    if (!only_blanks_from(line, i)) return {NumberStatus::redo, 0};

    float value = std::strtof(number.c_str(), nullptr);
    // The text holds only a decimal number, so infinity can only mean a value out of range, such
    // as "1E39".
    if (std::isinf(value)) return {NumberStatus::overflow, 0};
    return {NumberStatus::ok, value};
}

} // namespace console
