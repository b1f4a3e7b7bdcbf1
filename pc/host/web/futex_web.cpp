// Futexes in the browser: the programs of the machine run one at a time on the page's own
// thread, so a wait hands the thread back to the browser (the program's stack is saved by
// Asyncify) until the machine's script sees the word change or the time run out.
#include "pc/host/futex.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

namespace {

EM_ASYNC_JS(void, machine_futex_wait,
            (std::uint32_t * word, std::uint32_t expected, int timeout_ms),
            { await Module.machine.futexWait(Module, word, expected, timeout_ms); });

EM_JS(void, machine_futex_wake, (std::uint32_t * word),
      { Module.machine.futexWake(Module, word); });

} // namespace

namespace pc {

void futex_wait(std::uint32_t* word, std::uint32_t expected, int timeout_ms) {
    if (*word != expected) return;
    machine_futex_wait(word, expected, timeout_ms);
}

void futex_wake_all(std::uint32_t* word) {
    machine_futex_wake(word);
}

} // namespace pc
