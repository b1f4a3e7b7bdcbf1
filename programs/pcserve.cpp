// pcserve: the web server of `pcscreen serve`, which checks the arguments and the adapter and
// then runs this program in its own place with its own command line (`pcscreen serve ...`).
// Not a command of its own: it is installed beside the machine's other private programs, out
// of PATH.
#include "pc/browser/serve_arguments.h"
#include "pc/shell/command.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    pc::serve::ServeOptions options;
    if (argc < 2 || std::strcmp(argv[1], "serve") != 0 ||
        pc::serve::read_serve_arguments(argc, argv, 2, options) != pc::serve::ServeArguments::ok) {
        std::fputs("usage: pcscreen serve [--listen ADDR:PORT] [--site DIR]\n"
                   "                      [--tls-cert FILE --tls-key FILE]\n",
                   stderr);
        return 2;
    }
    options.exe_dir = pc::command::own_directory();
    return pc::serve::run_serve(options);
}
