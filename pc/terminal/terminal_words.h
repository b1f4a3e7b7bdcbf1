// The words of the picture on the screen as text in the terminal's own font: where the
// terminal shows no pixels, the rows of the picture give way to its translation, centred
// where the picture stands, and its pronunciation below. Right-to-left text is written in
// the order it is seen, Arabic letters in their joined forms, so that it reads correctly in
// terminals that do not reorder (tmux, xterm).
#pragma once

#include "pc/monitor/words.h"
#include "pc/terminal/terminal_text.h"

#include <string>
#include <string_view>
#include <vector>

namespace pc::terminal {

// PCSCREEN_TERMINAL_WORDS: auto (words where pictures are symbol art), always (words
// whenever a picture has them, symbol art around them), never.
enum class WordsChoice { automatic, always, never };
WordsChoice words_from_environment();

// A line of text cut into what takes terminal cells: a character with the marks that go
// with it, and the cells it takes (1 or 2), as the terminal's own width table has them.
struct Cluster {
    std::string utf8;
    int width = 1;
};
std::vector<Cluster> clusters_of(std::string_view utf8);

// The lines of `utf8` wrapped at blanks to `width` cells, each in the order it is seen.
std::vector<std::vector<Cluster>> visual_lines(std::string_view utf8, int width);

// Lays the words into rows [top, top + rows) and columns [left, left + width) of `grid`,
// clearing them first: the translation white, its pronunciation grey below it, the block
// centred both ways; what does not fit is left out, the pronunciation first.
void lay_words(const words::Words& w, int top, int rows, int left, int width, Grid& grid);

} // namespace pc::terminal
