/*
 * Sorts the command words into patterns, kept in their order, and switch words, which are cut at
 * each slash and applied from left to right in either letter case. A later P switch therefore
 * replaces the device an earlier one chose.
 */
#include "say/options.h"

#include <cctype>

namespace say {
namespace {

// "/T", "/Plpt1", "/T/Q": switches. A word with a path in it ("/tmp/a.wav") is a pattern.
bool is_switches(const std::string& word) {
    if (word.size() < 2 || word[0] != '/') return false;
    for (char c : word)
        if (c != '/' && !std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

void apply_switch(SayOptions& o, const std::string& sw) {
    // An empty piece comes from a doubled or trailing slash, as in "/Q/", and changes nothing.
    if (sw.empty()) return;
    std::string s = upper(sw);
    if (s == "Q") o.quiet = true;
    if (s[0] == 'P') o.device = s.substr(1) == "ISP" ? Device::pc_speaker : Device::plain;
}

} // namespace

SayOptions parse_options(const std::vector<std::string>& words) {
    SayOptions o;
    for (const std::string& w : words) {
        if (!is_switches(w)) {
            o.patterns.push_back(w);
            continue;
        }
        // Skips the leading slash: "/T/Q" gives "T" at 1, then "Q" at 3.
        std::size_t start = 1;
        while (start <= w.size()) {
            std::size_t slash = w.find('/', start);
            if (slash == std::string::npos) slash = w.size();
            apply_switch(o, w.substr(start, slash - start));
            start = slash + 1;
        }
    }
    return o;
}

} // namespace say
