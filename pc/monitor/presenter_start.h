// The presenter of a new adapter: a program that makes its adapter shows it to the person at
// the machine, as PCSCREEN_WINDOW says: unset, the window where a display server is reachable,
// else the terminal where standard input and output are one; "window", "terminal", "browser"
// (a web page served on 127.0.0.1; its address goes to standard error) or "none".
// When nothing can show the screen it says once on standard error where the screen is and
// the command that saves a picture of it.
#pragma once

namespace pc::monitor {

// Starts the presenter on the adapter just made (PCSCREEN set) and waits until it shows the
// screen or has failed. The window closes when this process ends, or stays after it when
// keep_screen_after_exit() was called; the terminal is given back when this process ends;
// the web page's server ends with this process.
void start_presenter();

} // namespace pc::monitor
