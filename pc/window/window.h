// `pcscreen window`: the adapter shown in an SDL2 window, keys typed there put into the
// keyboard ring. Started by the program that made the adapter, or by hand on any adapter.
#pragma once

namespace pc::window {

// Runs the window on the adapter named by PCSCREEN until it closes; gives the exit status.
// `ready_fd` (or -1) gets one byte once the window shows the screen, and is closed; the
// program that started the window waits for it.
int run_window(int ready_fd);

} // namespace pc::window
