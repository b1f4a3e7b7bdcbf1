// The journal: with PCSCREEN_JOURNAL=DIR, every key wait saves the screen as DIR/NNNNNN.txt
// and DIR/NNNNNN.png, and journal.log gets one line for every screen saved ("screen NNNNNN"),
// every command line run ("command LINE") and every voice file played ("play PATH").
#pragma once

#include "pc/monitor/render.h"

#include <string>
#include <string_view>

namespace pc::journal {

bool enabled();

// How a screen becomes its PNG file; a program picks one at start-up (install_observers).
using PngWriter = bool (*)(const std::string& path, const render::Image& img, std::string& error);
void set_png_writer(PngWriter writer);

// Saves the screen; the key-wait observer of the programs that keep a journal.
void save_screen();

// Appends "KIND TEXT" as one line to journal.log.
void log(std::string_view kind, std::string_view text);

} // namespace pc::journal
