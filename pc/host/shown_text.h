// Text from outside (a file name, a program's title) on its way to a real terminal: its
// control characters must not reach the terminal as commands.
#pragma once

#include <string>
#include <string_view>

namespace pc {

// `text` with every control character shown escaped, as the journal writes them: C0 bytes and
// DEL as \xNN (\n, \r and \t by their letters), C1 characters (U+0080 to U+009F) and bytes that
// are no UTF-8 as \xNN of each byte, a backslash as \\ where it could be read as an escape.
// Other UTF-8 characters stay as they are.
std::string shown_escaped(std::string_view text);

} // namespace pc
