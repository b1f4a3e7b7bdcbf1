// The journal: with PCSCREEN_JOURNAL=DIR, every key wait saves the screen as DIR/NNNNNN.txt
// and DIR/NNNNNN.png, and journal.log gets one line for every screen saved ("screen NNNNNN"),
// every command line run ("command LINE") and every voice file played ("play PATH").
#pragma once

#include <string_view>

namespace pc::journal {

bool enabled();

// Saves the screen; called by the keyboard service before it waits.
void save_screen();

// Appends "KIND TEXT" as one line to journal.log.
void log(std::string_view kind, std::string_view text);

} // namespace pc::journal
