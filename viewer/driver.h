// The viewer's driver: the command line, the usage text, and the one run that opens the
// picture, reads its directory, loads its rows and shows them.
#pragma once

#include "viewer/viewer_state.h"

// Applies the command line (the arguments after the program's name) to v. Gives false once
// the usage text has been printed.
bool parse_command_line(ViewerState& v, int argc, const char* const* argv);

void print_usage(ViewerState& v);

// The whole run; gives the exit status: 0 after the picture was shown, 1 for the usage text
// and the graphics start-up failures, 2 after every other message.
int run_viewer(ViewerState& v, int argc, const char* const* argv);
