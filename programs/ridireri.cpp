// ridireri: shows a monochrome TIFF picture by writing it straight into video memory, and
// leaves it on the screen.
#include "pc/dos/console_stdio.h"
#include "pc/monitor/observers.h"
#include "viewer/driver.h"

int main(int argc, char** argv) {
    // First: under the command interpreter the messages go to the PC screen, in order.
    pc::use_console_stdio();
    // The viewer carries no PNG library: its journal screens are written by pcshot.
    pc::monitor::install_observers(pc::monitor::png_by_pcshot);
    ViewerState v;
    v.out = stdout;
    return run_viewer(v, argc, argv);
}
