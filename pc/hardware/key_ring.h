// The keyboard ring in the adapter file: keys as the BIOS gives them (scan code << 8 | ASCII),
// added and taken by any process that maps the adapter. It survives a process that dies or
// is stopped at any point, even while it holds the ring.
#pragma once

#include "pc/hardware/adapter.h"

#include <cstdint>

namespace pc::key_ring {

// Makes the ring of a new adapter file empty and its lock usable by every process.
void initialise(KeyRing& ring);

// Adds a key; false when the ring is full. Wakes the readers.
bool push(KeyRing& ring, std::uint16_t key);

// Takes the oldest key; false when there is none.
bool pop(KeyRing& ring, std::uint16_t& key);

// True when a key is waiting.
bool waiting(KeyRing& ring);

// Drops every waiting key.
void flush(KeyRing& ring);

// The end of input for every reader (the window closed), and a new start (a new window).
void close(KeyRing& ring);
void reopen(KeyRing& ring);
bool closed(KeyRing& ring);

// The count of changes to the ring, for wait(): read it, look at the ring, then wait.
std::uint32_t sequence(KeyRing& ring);

// Sleeps until the ring changes after `seen` was read, or `timeout_ms` passes (-1: no limit).
void wait(KeyRing& ring, std::uint32_t seen, int timeout_ms);

// Wakes the readers without a key (a reader's other source has ended).
void wake(KeyRing& ring);

} // namespace pc::key_ring
