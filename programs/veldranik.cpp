// veldranik: the phrase front end. It reads no command line and no settings (only --help and
// --version, alone, are answered before the PC starts).
#include "frontend/console/console.h"
#include "frontend/front_end.h"

int main(int argc, char** argv) {
    console::answer_host_options(argc, argv);
    console::start_console();
    frontend::run_front_end();
}
