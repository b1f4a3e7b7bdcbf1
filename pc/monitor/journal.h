// The journal: with PCSCREEN_JOURNAL=DIR, every key wait saves the screen as DIR/NNNNNN.txt
// and DIR/NNNNNN.png, and journal.log gets one line for every screen saved ("screen NNNNNN"),
// every command line run ("command LINE") and every voice file played ("play PATH"); a screen
// that shows a picture with words has them on the line after it ("words TRANSLATION\t
// PRONUNCIATION\tENGLISH"), and a words file refused is named once ("words-refused PATH:
// REASON"). A line is
// always one event: control bytes in it are escaped (log()).
#pragma once

#include "pc/monitor/render.h"

#include <string>
#include <string_view>

namespace pc::journal {

// How a screen becomes its PNG file; a program picks one at start-up (install_observers).
using PngWriter = bool (*)(const std::string& path, const AdapterFile& a, std::string& error);
void set_png_writer(PngWriter writer);

// Saves the screen; the key-wait observer of the programs that keep a journal.
void save_screen();

// Appends "KIND TEXT" as one line to journal.log. The line stays one line whatever TEXT holds:
// a line feed is written "\n", a carriage return "\r", a tab "\t", every other byte below
// 20h and 7Fh "\xNN" (two upper-case hex digits); a backslash that comes before n, r, t, x, a
// backslash or a control byte is written "\\". A reader takes "\n", "\r", "\t", "\\" and
// "\xNN" for what they stand for and any other backslash for itself, so DOS paths read as
// they are (unescape()). Other bytes stand as they are.
void log(std::string_view kind, std::string_view text);

// The journal's form of `text` (as above), and back.
std::string escape(std::string_view text);
std::string unescape(std::string_view line);

} // namespace pc::journal
