/*
 * Builds raw modes on a copy, leaving the caller's modes untouched.
 */
#include "pc/monitor/terminal_mode.h"

#include <cerrno>
#include <unistd.h>

namespace pc::terminal {

struct termios raw_modes(const struct termios& cooked) {
    struct termios raw = cooked;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | ISTRIP | BRKINT));
    // A read waits for one byte, with no timeout.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

} // namespace pc::terminal
