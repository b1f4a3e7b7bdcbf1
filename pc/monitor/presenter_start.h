// The window of a new adapter: a program that makes its adapter starts `pcscreen window` on
// it when a display server is reachable (DISPLAY or WAYLAND_DISPLAY) and PCSCREEN_WINDOW is
// not "none"; without a display it says once on standard error how to see the screen.
#pragma once

namespace pc::monitor {

// Starts the window on the adapter just made (PCSCREEN set) and waits until it shows the
// screen or has failed. The window closes when this process ends, or stays after it when
// keep_screen_after_exit() was called.
void start_presenter();

} // namespace pc::monitor
