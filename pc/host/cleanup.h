// Work that must happen however the process ends: at exit and on the signals that end it
// (the terminal's raw mode restored, an adapter made by this process removed).
#pragma once

namespace pc {

// Registers a function to run once at exit or on SIGINT, SIGTERM, SIGHUP or SIGQUIT; it must
// be async-signal-safe. Functions run in the reverse order of registration.
void at_cleanup(void (*fn)());

// Runs the registered functions now (once in all), for a signal handler that ends the process
// with _exit. Async-signal-safe.
void run_cleanups();

} // namespace pc
