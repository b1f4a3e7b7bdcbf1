// Writes the BGI driver files CGA.BGI, EGAVGA.BGI and HERC.BGI into a directory.
#include "pc/bgi/bgi.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkbgi DIRECTORY\n");
        return 2;
    }
    std::string error;
    if (!pc::bgi::write_driver_files(argv[1], error)) {
        std::fprintf(stderr, "mkbgi: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
