// ridireri: shows a monochrome TIFF picture by writing it straight into video memory, and
// leaves it on the screen.
#include "pc/console_stdio.h"
#include "viewer/driver.h"

int main(int argc, char** argv) {
    // First: under the command interpreter the messages go to the PC screen, in order.
    pc::use_console_stdio();
    ViewerState v;
    v.out = stdout;
    return run_viewer(v, argc, argv);
}
