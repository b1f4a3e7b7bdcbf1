// A terminal taken over by a presenter and given back: raw mode, the alternate screen, no
// cursor while drawing, and back again exactly as it was. Both the presenter and the program
// that started it use this: the program restores the saved modes when the presenter dies.
#pragma once

#include <termios.h>

namespace pc::terminal {

// Bytes that give a terminal back: any sequence cut off is cancelled, colours, wrapping and
// the cursor reset, the alternate screen left, the window title popped.
inline constexpr char leave_sequence[] = "\x18\x1b\\\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l\x1b[23;0t";

// Bytes that take it: the title pushed, the alternate screen, no wrapping, no cursor.
inline constexpr char enter_sequence[] = "\x1b[22;0t\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[H\x1b[2J";

// The modes of a terminal in raw mode: bytes as typed, no echo, no signals from keys.
struct termios raw_modes(const struct termios& cooked);

} // namespace pc::terminal
