// Number text: a single as a sign character and at most 7 significant digits, in fixed
// notation where it fits and in E notation otherwise.
#include "frontend/console/console.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace console {
namespace {

// The significant digits of |value| rounded to 7 (halves away from zero), without trailing
// zeros, and the decimal exponent of their first digit.
struct Rounded {
    Text digits;
    int exponent = 0;
};

Rounded round_to_7(float value) {
    // Every float is an exact binary fraction with at most 112 significant decimal digits, so
    // this expansion is exact and its 8th digit decides the rounding.
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "%.119e", std::fabs(static_cast<double>(value)));
    Text digits;
    const char* p = buffer;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits += *p;
    int exponent = std::atoi(p + 1);
    bool up = digits[7] >= '5';
    digits.resize(7);
    if (up) {
        int i = 6;
        while (i >= 0 && digits[i] == '9') digits[i--] = '0';
        if (i < 0) {
            digits.insert(digits.begin(), '1');
            digits.resize(7);
            ++exponent;
        } else {
            ++digits[i];
        }
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    return {digits, exponent};
}

} // namespace

Text number_text_of(float number) {
    if (number == 0) return " 0"; // also -0
    Text sign = std::signbit(number) ? "-" : " ";
    // Singles the front end keeps are finite; these only keep a stray value readable.
    if (std::isnan(number)) return " NaN";
    if (std::isinf(number)) return sign + "Inf";

    Rounded r = round_to_7(number);
    int k = static_cast<int>(r.digits.size());
    int e = r.exponent - k + 1; // value = digits x 10^e
    if (e >= -7 && e <= 7 && e + k <= 7) {
        if (e >= 0) return sign + r.digits + Text(static_cast<std::size_t>(e), '0');
        int point = k + e; // digits before the point
        if (point > 0) return sign + r.digits.substr(0, point) + "." + r.digits.substr(point);
        return sign + "." + Text(static_cast<std::size_t>(-point), '0') + r.digits;
    }
    Text out = sign + r.digits.substr(0, 1);
    if (k > 1) out += "." + r.digits.substr(1);
    // A single's exponent lies between -45 and 38: two digits always do.
    int x = std::abs(r.exponent);
    out += r.exponent < 0 ? "E-" : "E+";
    out += static_cast<char>('0' + x / 10);
    out += static_cast<char>('0' + x % 10);
    return out;
}

} // namespace console
