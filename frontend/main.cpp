// veldranik: the phrase front end. It reads no command line and no settings.
#include "frontend/console/console.h"
#include "frontend/front_end.h"


int main() {
    console::start_console();
    frontend::run_front_end();
}
