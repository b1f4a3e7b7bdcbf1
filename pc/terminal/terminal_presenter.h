// `pcscreen term`: the adapter shown in the terminal on standard input and output, keys typed
// there put into the keyboard ring. Started by the program that made the adapter (it then
// owns the terminal while the program runs), or by hand on any adapter.
#pragma once

namespace pc::terminal {

// Runs until the host key (Ctrl-]), the end of the program that made the adapter, a hang-up
// or a signal that ends processes; gives the exit status. `status_fd` (or -1): the program
// that started it gets 'R' there once the first frame is out, and 'D' once the terminal is
// given back. `started` (by that program): the host key and a hang-up end the program's
// input; by hand they only end the presenter.
int run_terminal(int status_fd, bool started);

} // namespace pc::terminal
