// pcshot: the journal's screen writer. `pcshot FILE.png` writes the screen of the adapter named
// by PCSCREEN as `pcscreen shot FILE.png` does, byte for byte. The statically linked programs
// start it at every journal screen: it links libpng and zlib as shared libraries (no copy of
// them inside a program) and nothing else of pcscreen's (SDL, chafa, GLib), so that it starts
// in a fraction of pcscreen's time.
#include "pc/hardware/adapter.h"
#include "pc/monitor/png.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: pcshot FILE.png\n", stderr);
        return 2;
    }
    // A screen is read, never made: no adapter of its own when PCSCREEN is missing.
    const char* env = std::getenv("PCSCREEN");
    if (!env || !*env) {
        std::fputs("pcshot: PCSCREEN is not set\n", stderr);
        return 1;
    }
    std::string error;
    // The same bytes as write_png of the rendered screen, from the adapter a row at a time.
    if (!pc::render::write_screen_png(argv[1], pc::adapter(), error)) {
        std::fprintf(stderr, "pcshot: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}
