// Texts: counted byte strings of at most 32767 bytes, and the whole numbers taken from singles.
#include "frontend/console/console_state.h"

#include <cmath>

namespace console {

bool whole_number(float value, long long lo, long long hi, long long& out) {
    if (!std::isfinite(value)) return false;
    // nearbyint follows the default rounding mode: to nearest, halves to even.
    double rounded = std::nearbyint(static_cast<double>(value));
    if (rounded < static_cast<double>(lo) || rounded > static_cast<double>(hi)) return false;
    out = static_cast<long long>(rounded);
    return true;
}

namespace {

std::size_t length_of(float n, Where where) {
    long long count = 0;
    // A count beyond any text's length takes all of it.
    if (std::isfinite(n) && n > 1e9f) return max_text;
    if (!whole_number(n, 0, 1000000000, count)) raise_error(5, where);
    return static_cast<std::size_t>(count);
}

} // namespace

Text left_text(const Text& text, float n, Where where) {
    std::size_t count = length_of(n, where);
    return count >= text.size() ? text : text.substr(0, count);
}

Text right_text(const Text& text, float n, Where where) {
    std::size_t count = length_of(n, where);
    return count >= text.size() ? text : text.substr(text.size() - count);
}

Text upper_text(const Text& text) {
    Text out = text;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

Text char_text(float code, Where where) {
    long long c = 0;
    if (!whole_number(code, 0, 255, c)) raise_error(5, where);
    return Text(1, static_cast<char>(static_cast<unsigned char>(c)));
}

Text join(const Text& a, const Text& b, Where where) {
    if (a.size() + b.size() > max_text) raise_error(5, where);
    return a + b;
}

} // namespace console
