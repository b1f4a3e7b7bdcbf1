// A program that fails inside the machine as a damaged one would: it writes a line on the PC
// screen, waits a moment when built to (so that in the browser the failure comes in a resumed
// wait, on a stack of its own), then traps, reads memory it does not have, or aborts. The
// tests put it in the viewer's place, in a copy of the site and of bin/, to see that its
// caller goes on in the browser as on Linux; it is never in the site or the package.
#include "pc/dos/console_stdio.h"
#include "pc/host/sleep.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#if !defined(FAILING_HOW) || !defined(FAILING_AFTER_WAIT)
#error                                                                                             \
    "FAILING_HOW (1 trap, 2 out-of-bounds read, 3 abort) and FAILING_AFTER_WAIT (0 or 1) say how it fails"
#endif

int main() {
    pc::use_console_stdio();
    std::printf("This program fails.\n");
    std::fflush(stdout);
    if (FAILING_AFTER_WAIT) pc::sleep_seconds(0.05);
    switch (FAILING_HOW) {
    case 1: __builtin_trap();
    case 2: {
        // Far beyond a WebAssembly memory of a few megabytes; unmapped in a Linux process.
        auto* far = reinterpret_cast<volatile int*>(std::uintptr_t{0xFFFFFFF0u});
        return *far;
    }
    default: std::abort();
    }
}
