// Processes in the browser: the machine's script knows which programs and presenters run (the
// page itself is one, showing the screen); a number it does not know is no process.
#include "pc/host/process.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

namespace {

EM_JS(int, machine_alive, (int pid), { return Module.machine.alive(pid) ? 1 : 0; });

} // namespace

namespace pc {

bool process_alive(pid_t pid) {
    return pid > 0 && machine_alive(static_cast<int>(pid)) != 0;
}

// No descriptor stands for a process here.
int process_handle(pid_t) {
    return -1;
}

bool wait_process_end(pid_t pid, int timeout_ms) {
    for (int waited = 0; process_alive(pid); waited += 100) {
        if (timeout_ms >= 0 && waited >= timeout_ms) return false;
        emscripten_sleep(100);
    }
    return true;
}

// A program here runs on its caller's own stack: it cannot outlive it.
void end_with_parent() {}

} // namespace pc
