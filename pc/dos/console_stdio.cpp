#include "pc/dos/console_stdio.h"

#include "pc/bios/video.h"
#include "pc/hardware/adapter.h"
#include "pc/host/shown_text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace pc {
namespace {

ssize_t console_cookie_write(void*, const char* data, std::size_t size) {
    write_console(std::string_view(data, size));
    return static_cast<ssize_t>(size);
}

FILE* open_console_stream() {
    cookie_io_functions_t io{};
    io.write = console_cookie_write;
    FILE* f = fopencookie(nullptr, "w", io);
    // Unbuffered: each printf is on the screen before the program's next drawing call.
    if (f) std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

} // namespace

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

void use_console_stdio() {
    static bool done = false;
    const char* flag = std::getenv(console_variable);
    if (done || !flag || std::strcmp(flag, "1") != 0) return;
    done = true;
    // Attach first: a bad adapter is then reported on the real standard error, not drawn
    // through the adapter it could not reach.
    adapter();
    FILE* out = open_console_stream();
    FILE* err = open_console_stream();
    if (!out || !err) {
        if (out) std::fclose(out);
        if (err) std::fclose(err);
        return;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    stdout = out;
    stderr = err;
}

} // namespace pc

namespace pc {

std::string for_host_terminal(std::FILE* stream, std::string_view text) {
    int fd = stream ? fileno(stream) : -1; // -1 for the PC console's own stream
    if (fd < 0 || !isatty(fd)) return std::string(text);
    return shown_escaped(text);
}

} // namespace pc
