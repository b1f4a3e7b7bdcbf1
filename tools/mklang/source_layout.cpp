/*
 * Cuts a source text into a header, numbered blocks and a tail, and puts such parts together
 * again. split_source classes each line as blank, comment, phrase or keyword and hands the lines
 * out in order, so header_raw, the raw of each block and end_raw, joined, give back the input byte
 * for byte. join_source compares the values of each wanted part with the earlier layout: equal
 * values bring the old raw text, anything else is built anew from the fields.
 */
#include "tools/mklang/source_layout.h"

#include "tools/mklang/source.h"

#include <algorithm>
#include <map>

namespace mklang {
namespace {

enum class Kind { blank, comment, phrase, keyword };

std::string trimmed(std::string line) {
    // The mark is dropped before the line is classed: left in front of a first line, it would make
    // kind_of take a comment or a phrase for a keyword line.
    if (line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    std::size_t start = line.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : line.substr(start);
}

// Expects trimmed text, so an indented "  speak x" is judged by its "s". An unknown word counts as
// a keyword line too.
Kind kind_of(const std::string& clean) {
    if (clean.empty()) return Kind::blank;
    if (clean[0] == '#') return Kind::comment;
    if (clean[0] >= '0' && clean[0] <= '9') return Kind::phrase;
    return Kind::keyword;
}

// A line as a cell shows it: without its line end or a byte-order mark.
std::string bare(std::string raw) {
    // Blanks at either end stay, unlike in trimmed, so a note keeps its indent.
    if (raw.starts_with("\xEF\xBB\xBF")) raw.erase(0, 3);
    while (!raw.empty() && (raw.back() == '\n' || raw.back() == '\r')) raw.pop_back();
    return raw;
}

struct Line {
    std::string raw;   // with its line end
    std::string clean; // without blanks around it
    Kind kind;
};

// Lines compared as values: blanks at their ends and blank lines at either end do not count.
std::vector<std::string> value_of(const std::vector<std::string>& lines) {
    // {"", "# a ", ""} becomes {"# a"}, while an indent or a blank line between two others still
    // counts as a difference.
    std::vector<std::string> out;
    for (const std::string& l : lines) {
        std::string t = l;
        while (!t.empty() && (t.back() == '\r' || t.back() == ' ' || t.back() == '\t'))
            t.pop_back();
        out.push_back(t);
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    std::size_t first = 0;
    while (first < out.size() && out[first].empty()) ++first;
    return {out.begin() + static_cast<long>(first), out.end()};
}

// The numbers are not compared because join_source finds the old block by its number. A field
// added to Block must be compared here too, or a change to it alone would be lost to the old raw
// text.
bool same_block(const Block& a, const Block& b) {
    return a.text == b.text && a.pronounce == b.pronounce && a.speak == b.speak &&
           a.record == b.record && a.accept == b.accept && a.theme == b.theme &&
           value_of(a.notes) == value_of(b.notes);
}

std::string lines_text(const std::vector<std::string>& lines, const std::string& eol) {
    std::string text;
    for (const std::string& l : lines) text += l + eol;
    return text;
}

// Notes come first, even those that stood among the keyword lines, and the theme goes directly
// above the phrase.
std::string block_text(const Block& b, const std::string& eol) {
    std::string text = lines_text(b.notes, eol);
    if (!b.theme.empty()) text += "# theme: " + b.theme + eol;
    // Without a phrase line, keyword lines would be read as part of the block above, so they are
    // left out with it.
    if (b.text.empty()) return text;
    text += std::to_string(b.number) + " " + b.text + eol;
    // Number 3 with text "Guten Tag" and speak "guten tahk" gives "3 Guten Tag", then "  speak
    // guten tahk"; an empty value gets no line.
    for (auto [key, value] : {std::pair{"pronounce", &b.pronounce}, std::pair{"speak", &b.speak},
                              std::pair{"record", &b.record}})
        if (!value->empty()) text += std::string("  ") + key + " " + *value + eol;
    for (const std::string& accepted : b.accept) text += "  accept " + accepted + eol;
    return text;
}

// The line end the file had: CR LF when its first line ends so, else LF.
std::string line_end_of(const SourceLayout* before) {
    if (!before) return "\n";
    const std::string& first = !before->header_raw.empty() ? before->header_raw
                               : !before->blocks.empty()   ? before->blocks.front().raw
                                                           : before->end_raw;
    std::size_t end = first.find('\n');
    // The test of end keeps a file that opens with a bare line feed from being read before its
    // start.
    return end != std::string::npos && end > 0 && first[end - 1] == '\r' ? "\r\n" : "\n";
}

} // namespace

std::string join_cell(const std::vector<std::string>& lines) {
    std::string cell;
    for (std::size_t i = 0; i < lines.size(); ++i) cell += (i ? "\n" : "") + lines[i];
    return cell;
}

std::vector<std::string> cell_lines(const std::string& cell) {
    std::vector<std::string> lines;
    // An empty cell is no lines, though join_cell gives "" for a single empty line as well;
    // value_of treats the two alike.
    if (cell.empty()) return lines;
    std::size_t from = 0;
    while (true) {
        std::size_t end = cell.find('\n', from);
        lines.push_back(cell.substr(from, end == std::string::npos ? end : end - from));
        if (end == std::string::npos) break;
        from = end + 1;
    }
    return lines;
}

SourceLayout split_source(const std::string& text) {
    std::vector<Line> lines;
    // A last line without a line end still counts, and a final line end starts no further line:
    // "a\nb" and "a\nb\n" both give two.
    for (std::size_t from = 0; from < text.size();) {
        std::size_t end = text.find('\n', from);
        std::size_t next = end == std::string::npos ? text.size() : end + 1;
        Line line{text.substr(from, next - from), "", Kind::blank};
        line.clean =
            trimmed(text.substr(from, (end == std::string::npos ? text.size() : end) - from));
        line.kind = kind_of(line.clean);
        lines.push_back(std::move(line));
        from = next;
    }
    SourceLayout layout;
    std::size_t i = 0;
    // The header: up to the first phrase, but a theme line before it belongs to the phrase.
    std::size_t first_phrase = 0;
    while (first_phrase < lines.size() && lines[first_phrase].kind != Kind::phrase) ++first_phrase;
    // Searches upwards from the first phrase for the nearest theme. With "# x", "# theme: A", "#
    // y", "1 Hello" the header is "# x" alone; without a theme, "# y" would belong to it too.
    std::size_t header_end = first_phrase;
    std::string name;
    if (first_phrase < lines.size())
        for (std::size_t k = first_phrase; k-- > 0;) {
            if (lines[k].kind == Kind::keyword) break;
            if (lines[k].kind == Kind::comment && theme_name(lines[k].clean, name)) {
                header_end = k;
                break;
            }
        }
    if (first_phrase == lines.size()) header_end = lines.size();
    for (; i < header_end; ++i) {
        layout.header.push_back(bare(lines[i].raw));
        layout.header_raw += lines[i].raw;
    }
    // Blocks: leading notes, the phrase line, its keyword lines (and comments among them).
    while (i < lines.size()) {
        std::size_t phrase = i;
        while (phrase < lines.size() && lines[phrase].kind != Kind::phrase) ++phrase;
        // Only comments and blank lines can be left here, since the last block has already taken
        // its keyword lines; they form the tail.
        if (phrase == lines.size()) break;
        Block b;
        std::vector<std::string> leading;
        for (; i < phrase; ++i) {
            b.raw += lines[i].raw;
            std::string theme;
            if (lines[i].kind == Kind::comment && theme_name(lines[i].clean, theme))
                b.theme = theme;
            else
                leading.push_back(bare(lines[i].raw));
        }
        b.notes = leading;
        std::string word, rest;
        split_word(lines[phrase].clean, word, rest);
        b.number = std::atoi(word.c_str());
        b.text = rest;
        b.raw += lines[phrase].raw;
        i = phrase + 1;
        // The block runs to its last keyword line before the next phrase.
        std::size_t last = i;
        // With no keyword line, last stays at i. Comments and blank lines after the last keyword
        // line are left for the next block's notes, or for the tail.
        for (std::size_t k = i; k < lines.size() && lines[k].kind != Kind::phrase; ++k)
            if (lines[k].kind == Kind::keyword) last = k + 1;
        for (; i < last; ++i) {
            b.raw += lines[i].raw;
            // A repeated pronounce, speak or record replaces the earlier value, while accept lines
            // add up. Comments, blank lines and unknown keywords become notes.
            split_word(lines[i].clean, word, rest);
            if (lines[i].kind == Kind::keyword && word == "pronounce")
                b.pronounce = rest;
            else if (lines[i].kind == Kind::keyword && word == "speak")
                b.speak = rest;
            else if (lines[i].kind == Kind::keyword && word == "record")
                b.record = rest;
            else if (lines[i].kind == Kind::keyword && word == "accept")
                b.accept.push_back(rest);
            else
                b.notes.push_back(bare(lines[i].raw));
        }
        layout.blocks.push_back(std::move(b));
    }
    for (; i < lines.size(); ++i) {
        layout.end.push_back(bare(lines[i].raw));
        layout.end_raw += lines[i].raw;
    }
    return layout;
}

std::string join_source(const SourceLayout& wanted, const SourceLayout* before,
                        std::vector<std::pair<int, int>>* first_lines) {
    const std::string eol = line_end_of(before);
    std::string text = before && value_of(before->header) == value_of(wanted.header)
                           ? before->header_raw
                           : lines_text(wanted.header, eol);
    std::map<int, const Block*> old;
    if (before)
        for (const Block& b : before->blocks) old[b.number] = &b;
    std::vector<const Block*> blocks;
    for (const Block& b : wanted.blocks) blocks.push_back(&b);
    // Sorting pointers leaves `wanted` untouched, and blocks with equal numbers keep their given
    // order.
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const Block* a, const Block* b) { return a->number < b->number; });
    for (const Block* b : blocks) {
        if (first_lines)
            first_lines->emplace_back(
                static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1, b->number);
        auto it = old.find(b->number);
        // A block found only in `before` is not written, so leaving it out of `wanted` deletes it.
        text +=
            it != old.end() && same_block(*it->second, *b) ? it->second->raw : block_text(*b, eol);
    }
    text += before && value_of(before->end) == value_of(wanted.end) ? before->end_raw
                                                                    : lines_text(wanted.end, eol);
    return text;
}

} // namespace mklang
