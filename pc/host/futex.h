// Sleeping on a word of shared memory until another process changes it (Linux futexes on a
// MAP_SHARED mapping, so the word may sit in a file several processes map).
#pragma once

#include <cstdint>

namespace pc {

// Sleeps while `*word` still holds `expected`, at most `timeout_ms` (-1: no limit). Wakes
// early on a wake-up or a signal; the caller looks at the word again either way.
void futex_wait(std::uint32_t* word, std::uint32_t expected, int timeout_ms);

// Wakes every process sleeping on `word`.
void futex_wake_all(std::uint32_t* word);

} // namespace pc
