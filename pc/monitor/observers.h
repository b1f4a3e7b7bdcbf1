// The monitor's part in a program of the PC. The machine calls back into nothing above it: a
// program registers at start-up what watches it (the journal at every key wait and command
// line, a presenter for an adapter it makes), and with which PNG writer the journal saves
// its screens.
#pragma once

#include "pc/monitor/journal.h"

namespace pc::monitor {

void install_observers(journal::PngWriter png);

// A PNG writer for programs that should not carry libpng: `pcshot FILE` writes it, as
// `pcscreen shot FILE` would.
bool png_by_pcshot(const std::string& path, const AdapterFile& a, std::string& error);

} // namespace pc::monitor
