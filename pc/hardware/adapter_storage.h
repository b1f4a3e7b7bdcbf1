// Inside the hardware layer: what the host's storage of the adapter (a mapped file on Linux,
// a region of the program's memory in the browser) shares with the rest of adapter.cpp.
#pragma once

#include "pc/hardware/adapter.h"

#include <string>

namespace pc {

// Ends the process with "pcscreen: MESSAGE" and exit status 3, as on any adapter it cannot use.
[[noreturn]] void adapter_fail(const std::string& message);

// The card PCSCREEN_CARD names (VGA when unset); an unknown name ends the process.
Card card_from_environment();

// A fresh adapter: header, start mode of the card, blank text, an empty keyboard ring.
void initialise_adapter(AdapterFile& a, Card card);

void store_title(AdapterFile& a, const char* name);

} // namespace pc
