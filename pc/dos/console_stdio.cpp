#include "pc/dos/console_stdio.h"

#include "pc/bios/video.h"
#include "pc/host/shown_text.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace pc {

void write_console(std::string_view bytes) {
    for (char c : bytes) {
        if (c == '\t') {
            // DOS's console expands a tab into blanks up to the next multiple of eight; the
            // BIOS teletype alone would draw character 9. A tab at the last stop wraps, as
            // the blanks themselves do.
            int row = 0, col = 0;
            video::get_cursor(row, col);
            int stop = std::min((col / 8 + 1) * 8, video::columns());
            for (int n = std::max(stop - col, 1); n > 0; --n) video::teletype(' ');
            continue;
        }
        if (c == '\n') video::teletype('\r');
        video::teletype(static_cast<std::uint8_t>(c));
    }
}


std::string for_host_terminal(std::FILE* stream, std::string_view text) {
    int fd = stream ? fileno(stream) : -1; // -1 for the PC console's own stream
    if (fd < 0 || !isatty(fd)) return std::string(text);
    return shown_escaped(text);
}

} // namespace pc
