// --help and --version, given as the whole command line, answered on the host's standard output
// before the PC exists, as the machine's other programs answer them. Any other command line is
// ignored: the front end reads none.
#include "frontend/console/console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace console {
namespace {

const char* help_text =
    "Usage: veldranik\n"
    "\n"
    "The phrase-translation aid's front end. It works in the current directory, which\n"
    "holds a language set (english.qry, world1.gtd, the language directories); the\n"
    "bundled sets are started with veldranik-demo. It reads no other command line and\n"
    "no settings. The screen shows in a window, in the terminal or in a browser\n"
    "(PCSCREEN_WINDOW=window|terminal|browser|none); see veldranik(1).\n"
    "\n"
    "  --help      this text\n"
    "  --version   the version\n";

} // namespace

void answer_host_options(int argc, char** argv) {
    if (argc != 2) return;
    if (std::strcmp(argv[1], "--help") == 0) {
        std::fputs(help_text, stdout);
        std::exit(0);
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("veldranik (veldranik) %s\n", VELDRANIK_VERSION);
        std::exit(0);
    }
}

} // namespace console
