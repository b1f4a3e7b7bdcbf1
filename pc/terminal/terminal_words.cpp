#include "pc/terminal/terminal_words.h"

#include "pc/monitor/words.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fribidi.h>
#include <locale.h>
#include <wchar.h>

namespace pc::terminal {
namespace {

// The width a terminal gives a code point: the C library's table in UTF-8, which tmux and
// xterm use too (-1: not printable).
int cell_width(char32_t cp) {
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!utf8) return cp >= 0x20 ? 1 : -1;
    locale_t before = uselocale(utf8);
    int w = wcwidth(static_cast<wchar_t>(cp));
    uselocale(before);
    return w;
}

std::u32string code_points(std::string_view utf8) {
    std::u32string out;
    std::size_t at = 0;
    while (at < utf8.size()) {
        char32_t cp = 0;
        if (!words::next_code_point(utf8, at, cp)) {
            ++at; // the words were checked; a stray byte is left out
            continue;
        }
        out += cp;
    }
    return out;
}

// The order in which the line is seen, with Arabic letters in their joined forms; the marks
// the reordering leaves behind (fillers of ligatures, direction marks) are dropped.
std::u32string visual(std::u32string_view logical) {
    if (logical.empty()) return {};
    std::vector<FriBidiChar> in(logical.begin(), logical.end()), out(logical.size() + 1);
    FriBidiParType base = FRIBIDI_PAR_ON;
    if (!fribidi_log2vis(in.data(), static_cast<FriBidiStrIndex>(in.size()), &base, out.data(),
                         nullptr, nullptr, nullptr))
        return std::u32string(logical);
    std::u32string seen;
    for (std::size_t i = 0; i < in.size(); ++i) {
        char32_t cp = out[i];
        if (cp == 0xFEFF || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) ||
            (cp >= 0x2066 && cp <= 0x2069))
            continue;
        seen += cp;
    }
    return seen;
}

int width_of(const std::vector<Cluster>& line) {
    int w = 0;
    for (const Cluster& c : line) w += c.width;
    return w;
}

std::vector<Cluster> clusters_of_points(std::u32string_view cps) {
    std::vector<Cluster> out;
    for (char32_t cp : cps) {
        int w = cell_width(cp);
        if (w < 0) continue;
        if (w == 0) {
            // A mark goes with the character before it; one with nothing before is left out.
            if (!out.empty()) append_utf8(out.back().utf8, cp);
            continue;
        }
        Cluster c;
        append_utf8(c.utf8, cp);
        c.width = std::min(w, 2);
        out.push_back(std::move(c));
    }
    return out;
}

void put_line(const std::vector<Cluster>& line, int row, int left, int width, std::uint32_t fg,
              Grid& grid) {
    int col = left + std::max(0, (width - width_of(line)) / 2);
    for (const Cluster& c : line) {
        if (col + c.width > left + width || col + c.width > grid.cols) break;
        grid.texts.push_back(c.utf8);
        Cell& cell = grid.at(row, col);
        cell = Cell{U' ', fg, 0x000000, false};
        cell.text = static_cast<std::uint32_t>(grid.texts.size());
        if (c.width == 2) {
            Cell& tail = grid.at(row, col + 1);
            tail = Cell{U' ', fg, 0x000000, false};
            tail.tail = true;
        }
        col += c.width;
    }
}

} // namespace

WordsChoice words_from_environment() {
    const char* v = std::getenv("PCSCREEN_TERMINAL_WORDS");
    if (v && std::strcmp(v, "always") == 0) return WordsChoice::always;
    if (v && std::strcmp(v, "never") == 0) return WordsChoice::never;
    return WordsChoice::automatic;
}

std::vector<Cluster> clusters_of(std::string_view utf8) {
    return clusters_of_points(code_points(utf8));
}

std::vector<std::vector<Cluster>> visual_lines(std::string_view utf8, int width) {
    width = std::max(width, 2);
    const std::u32string text = code_points(utf8);
    // Wrapped in the order the words are read, each line then put in the order it is seen.
    std::vector<std::u32string> logical;
    std::u32string line;
    int line_width = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(U' ', at);
        if (end == std::u32string::npos) end = text.size();
        std::u32string word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        int w = width_of(clusters_of_points(word));
        if (!line.empty() && line_width + 1 + w <= width) {
            line += U' ';
            line += word;
            line_width += 1 + w;
            continue;
        }
        if (!line.empty()) logical.push_back(line);
        line.clear();
        line_width = 0;
        // A word wider than the line is cut where the cells run out.
        while (w > width) {
            std::size_t cut = 0;
            int taken = 0;
            while (cut < word.size()) {
                int cw = std::max(0, cell_width(word[cut]));
                if (taken + cw > width) break;
                taken += cw;
                ++cut;
            }
            if (cut == 0) cut = 1;
            logical.push_back(word.substr(0, cut));
            word = word.substr(cut);
            w = width_of(clusters_of_points(word));
        }
        line = word;
        line_width = w;
    }
    if (!line.empty()) logical.push_back(line);
    std::vector<std::vector<Cluster>> out;
    for (const std::u32string& l : logical) out.push_back(clusters_of_points(visual(l)));
    return out;
}

void lay_words(const words::Words& w, int top, int rows, int left, int width, Grid& grid) {
    rows = std::min(rows, grid.rows - top);
    width = std::min(width, grid.cols - left);
    if (rows <= 0 || width <= 0) return;
    for (int r = top; r < top + rows; ++r)
        for (int c = left; c < left + width; ++c) grid.at(r, c) = Cell{U' ', 0xAAAAAA, 0x000000};
    const int inner = std::max(1, width - 2);
    std::vector<std::vector<Cluster>> text = visual_lines(w.translation, inner);
    std::vector<std::vector<Cluster>> said = w.pronunciation.empty()
                                                 ? std::vector<std::vector<Cluster>>{}
                                                 : visual_lines(w.pronunciation, inner);
    // What fits: the translation first, then its pronunciation, then a blank between them.
    const int text_rows = std::min<int>(static_cast<int>(text.size()), rows);
    const int said_rows = std::min<int>(static_cast<int>(said.size()), rows - text_rows);
    const int gap = said_rows > 0 && text_rows + said_rows + 1 <= rows ? 1 : 0;
    int row = top + (rows - text_rows - said_rows - gap) / 2;
    for (int i = 0; i < text_rows; ++i) put_line(text[i], row++, left, width, 0xFFFFFF, grid);
    row += gap;
    for (int i = 0; i < said_rows; ++i) put_line(said[i], row++, left, width, 0xAAAAAA, grid);
}

} // namespace pc::terminal
