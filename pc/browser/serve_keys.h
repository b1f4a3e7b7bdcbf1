// Keys from the browser page. A key message is byte 'K' and then up to 32 pairs of bytes
// (ASCII, scan code): a character key as (ASCII, 0), whose scan code the US keyboard gives
// it here; a key without a character as (0, scan code). Only the keys the page has are
// taken: printable ASCII, Enter, Esc, Backspace, Tab, the arrows, Home, End, Page Up and
// Down, Insert, Delete and F1-F12. A message with anything else is dropped whole.
#pragma once

#include "pc/bios/keyboard.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pc::serve {

inline constexpr char message_keys = 'K';
inline constexpr std::size_t max_keys_a_message = 32;

// The BIOS key of one pair, or nothing when the page may not send it.
std::optional<keyboard::Key> page_key(std::uint8_t ascii, std::uint8_t scan);

// The keys of a whole key message, or nothing when any part of it is wrong.
std::optional<std::vector<keyboard::Key>> page_keys(std::string_view message);

} // namespace pc::serve
