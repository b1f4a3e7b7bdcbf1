// The console's streams on Linux: stdout and stderr replaced by unbuffered streams whose
// writes go through the BIOS teletype.
#include "pc/dos/console_stdio.h"

#include "pc/hardware/adapter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
