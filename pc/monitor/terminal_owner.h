// The terminal as the program that started `pcscreen term` on it keeps it: the program saves
// the terminal's modes before the presenter takes it and puts them back when the presenter
// dies without doing so; its own end ends the presenter first, so that the shell gets the
// terminal back as it was. The presenter itself is pc/terminal.
#pragma once

#include <string>

namespace pc::monitor {

// Whether the terminal presenter can show the screen here; `why` says why not.
bool terminal_possible(std::string& why);

// Starts `PROGRAM term` on this program's terminal and waits until it shows the screen.
bool start_terminal(const std::string& program, std::string& why);

} // namespace pc::monitor
