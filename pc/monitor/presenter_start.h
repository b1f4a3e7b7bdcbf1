// The presenter of a new adapter: a program that makes its adapter shows it to the person at
// the machine, as PCSCREEN_WINDOW says: unset, the window where a display server is reachable,
// else the terminal where standard input and output are one; "window", "terminal" or "none".
// When nothing can show the screen it says once on standard error where the screen is and
// the command that saves a picture of it.
#pragma once

namespace pc::monitor {

// Starts the presenter on the adapter just made (PCSCREEN set) and waits until it shows the
// screen or has failed. The window closes when this process ends, or stays after it when
// keep_screen_after_exit() was called; the terminal is given back when this process ends.
void start_presenter();

} // namespace pc::monitor
