// The adapter's presenter record (AdapterFile::presenter): which process shows the screen and
// what of the machine it owns. One presenter at a time holds it; the BIOS keyboard and the
// voice player ask only this record, never which kind of presenter it is.
#pragma once

#include "pc/hardware/adapter.h"

#include <cstdint>

namespace pc {

// Takes the record for this process in one compare-and-swap, so two presenters started at
// once cannot both hold it; one that has ended leaves its number behind, which is taken over.
// `owns`: presenter_owns_* bits; `terminal`: the device of the terminal it takes over, or 0.
// Gives 0 when claimed, else the process of the live presenter that holds it.
std::int32_t claim_presenter(AdapterFile& a, std::uint32_t owns, std::uint64_t terminal);

// Gives the record up, when this process holds it.
void release_presenter(AdapterFile& a);

// The live presenter that owns all of `what` (presenter_owns_* bits; 0: whatever it owns), or
// 0 when none does.
std::int32_t presenter_owning(const AdapterFile& a, std::uint32_t what);

} // namespace pc
