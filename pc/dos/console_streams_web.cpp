// The console's streams in the browser: the C library's stdout and stderr cannot be replaced
// here, so they are made unbuffered and the machine's script points descriptors 1 and 2 at a
// device that hands every byte to write_console, in order with the program's drawing.
#include "pc/dos/console_stdio.h"

#include "pc/hardware/adapter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

namespace {

EM_JS(void, machine_route_console, (), { Module.machine.routeConsole(Module); });

} // namespace

namespace pc {

void use_console_stdio() {
    static bool done = false;
    const char* flag = std::getenv(console_variable);
    if (done || !flag || std::strcmp(flag, "1") != 0) return;
    done = true;
    adapter();
    std::fflush(stdout);
    std::fflush(stderr);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    machine_route_console();
}

} // namespace pc

extern "C" EMSCRIPTEN_KEEPALIVE void web_console_byte(int byte) {
    char c = static_cast<char>(byte);
    pc::write_console(std::string_view(&c, 1));
}
