// The two notice screens shown once at start-up, in text mode: what the program is for, who
// made it and where to report a problem. Every row but the prompt is 80 characters with a star
// in the first and last column.
#include "frontend/layout.h"

#include <array>
#include <string_view>


namespace frontend {

namespace {

using Screen = std::array<std::string_view, 22>;

// Runs at compile time. The size test comes first, so front() and back() are never asked of an
// empty view. A Screen given fewer than 22 rows fails too: the rows left out are empty views of
// size 0.
constexpr bool starred(const Screen& rows) {
    for (std::string_view r : rows)
        if (r.size() != 80 || r.front() != '*' || r.back() != '*') return false;
    return true;
}

// Forty stars with single blanks between them would take 79 columns; the one double blank in the
// middle makes it 80.
constexpr std::string_view stars_20 =
    "* * * * * * * * * * * * * * * * * * * *  * * * * * * * * * * * * * * * * * * * *";
// Spacer between paragraphs: a star, 78 blanks and a star.
constexpr std::string_view empty_row =
    "*                                                                              *";

// Each doubled backslash in the title row is one character on the screen, so that row is longer in
// the source than its neighbours. Count characters, not source columns, when changing it.
constexpr Screen first_screen = {
    stars_20,
    "*  \\ \\ \\ \\ \\ \\ \\ \\ \\ \\ \\ \\ \\  VELDRANIK ver.  1.51S  / / / / / / / / / / / / / *",
    stars_20,
    "*     This product is made to provide a translation of phrases from english    *",
    "* to another language.  The phrases to be translated are in the ENGLISH.QRY    *",
    "* file.  Phrases that have been translated are in the various directories that *",
    "* are in file here.  The first three letters of the language to be accessed    *",
    "* are the letters of the sub-directory.  This program is made so that lang-    *",
    "* uages can be added and accessed by this program.  All instructions for use   *",
    "* are listed on the bottom of the screen.  The foreign phrases have been digit-*",
    "* ally recorded and will play if the sound is set to ON or if the SAY switch   *",
    "* is used.                                                                     *",
    empty_row,
    "*  We assume absolutely  NO  responsibility for any loss, damage, inconvenience*",
    "* or misunderstandings arising from, during or subsequent to the use of this   *",
    "* program.                                                                     *",
    empty_row,
    "*  The graphics-driver files (those with the extension .BGI) that the picture  *",
    "* viewer loads are the virtual PC's own drivers, written by the veldranik      *",
    "* developers for this system.  They hold no code of any other graphics         *",
    "* library, and they may be copied and used together with this program freely.  *",
    stars_20,
};

// The double blank sits further left in the top row and further right in the bottom row than in
// stars_20, so both rows are spelled out here.
constexpr Screen second_screen = {
    "* * * * * * * * * * * * * * * * *  * * * * * * * * * * * * * * * * * * * * * * *",
    "*   VELDRANIK, the phrase front end, and RIDIRERI, its picture viewer, were    *",
    "*   written by the veldranik developers, together with the small virtual PC    *",
    "*   they run on: its display adapter, BIOS, DOS, command interpreter and BGI   *",
    "*   graphics drivers, and the SAY program that plays the recorded voices.      *",
    empty_row,
    "*   The pictures of the phrases are drawn from text with Pango and Cairo, and  *",
    "*   their voices are made with espeak-ng.  The screen font is the code page    *",
    "*   437 console font of Debian's console-setup.  The window, the sound and the *",
    "*   screen shots use SDL2 and libpng.  Our thanks to those who keep them.      *",
    empty_row,
    "*   To report a problem, or to ask for another language, open an issue on the  *",
    "*   veldranik issue tracker.  Please say which keys you pressed, what the      *",
    "*   screen showed and what you expected instead.  A run started with the       *",
    "*   variable PCSCREEN_JOURNAL naming a directory saves every screen and every  *",
    "*   program it started there: attach those files to the issue.                 *",
    empty_row,
    "*   A new language needs no change to these programs: its pictures go into a   *",
    "*   directory named by its first three letters, its voices into the same name  *",
    "*   followed by Z, both beside ENGLISH.QRY.                                    *",
    empty_row,
    "* * * * * * * * * * * * * * * * * * * * *  * * * * * * * * * * * * * * * * * * *",
};

// A row edited to 79 or 81 characters, or one that loses a border star, stops the build here
// instead of showing up as a ragged frame.
static_assert(starred(first_screen) && starred(second_screen));

// 27 blanks before, one after; and 32 blanks before.
constexpr const char* first_prompt = "                           press any key to continue ";
constexpr const char* second_prompt = "                                press any key to continue";

// Fills rows 1 to 22 and leaves row 23 to wait_for_continue, which prints the prompt there, waits
// for a key and clears the screen. A Screen of more than 22 rows would run into the prompt.
void show_screen(const Screen& rows, const char* prompt) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Index 0 goes to row 1 and index 21 to row 22. Placing the cursor for every row keeps the
        // layout independent of where it stands after a line that fills all 80 columns.
        console::move_cursor(static_cast<float>(i + 1), 1);
        console::print_line(Text(rows[i]));
    }
    wait_for_continue(prompt);
}

} // namespace

// Returns after two key presses, one for each screen. The clearing at the end of the first wait
// gives the second screen an empty background.
void show_notices() {
    show_screen(first_screen, first_prompt);
    show_screen(second_screen, second_prompt);
}

} // namespace frontend
