// A source file as its parts, each with the bytes it had: the header, the phrases (with the
// comments before them) and what follows the last phrase. Export reads the parts into a
// table; import writes a part back with its old bytes when its values did not change, and in
// the usual form when they did, so that a round trip leaves every unchanged line as it was.
#pragma once

#include <string>
#include <vector>

namespace mklang {

struct Block {
    int number = 0;
    std::vector<std::string> notes; // comment and blank lines before the phrase, and in it
    std::string theme;              // the catalogue's "# theme: NAME" before the phrase
    std::string text;
    std::string pronounce;
    std::string speak;
    std::string record;
    std::vector<std::string> accept; // what follows "accept" on each of its accept lines
    std::string raw;                 // its lines as they were in the file, notes included
};

struct SourceLayout {
    std::vector<std::string> header; // the lines before the first phrase (and its theme)
    std::string header_raw;
    std::vector<Block> blocks;    // in the file's order
    std::vector<std::string> end; // comment and blank lines after the last phrase
    std::string end_raw;
};

// Splits a source's text; a line is a phrase when it begins with a digit.
SourceLayout split_source(const std::string& text);

// Lines as a table cell holds them, and back.
std::string join_cell(const std::vector<std::string>& lines);
std::vector<std::string> cell_lines(const std::string& cell);

// The text of `wanted`, blocks in the order of their numbers: a part whose values equal
// those of the same part of `before` (the file as it is, when there is one) keeps its bytes.
// `first_lines` gets, for each block written, the line it starts on.
std::string join_source(const SourceLayout& wanted, const SourceLayout* before,
                        std::vector<std::pair<int, int>>* first_lines = nullptr);

} // namespace mklang
