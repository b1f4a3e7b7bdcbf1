// The phrase list: pages of 15 phrases, M and L to page, P to pick a phrase by its number.
#pragma once

#include "frontend/state.h"

namespace frontend {

inline constexpr int page_size = 15;

void browse_phrase_list(FrontEndState& s);

// The page start after a key: M and m page on, L and l back; kept within 1 and, past the end,
// moved back to the last full page. Never below 1, also for catalogues shorter than a page.
int next_list_start(int list_start, const Text& key, int phrase_count);

// A typed phrase number made whole (to the nearest, halves to even) and clamped to the
// catalogue: 1 at least, phrase_count at most. 0 when the catalogue is empty.
int picked_phrase(float typed, int phrase_count);

} // namespace frontend
