/*
 * Makes the futex system calls directly; the kernel compares the word with `expected` before it
 * sleeps, so a change made just before the call is not slept through.
 */
#include "pc/host/futex.h"

#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pc {

void futex_wait(std::uint32_t* word, std::uint32_t expected, int timeout_ms) {
    struct timespec ts {};
    if (timeout_ms >= 0) {
        ts.tv_sec = timeout_ms / 1000;
        // 1500 ms becomes 1 s and 500000000 ns.
        ts.tv_nsec = (timeout_ms % 1000) * 1000000L;
    }
    // Not FUTEX_PRIVATE: the word is shared between processes.
    syscall(SYS_futex, word, FUTEX_WAIT, expected, timeout_ms >= 0 ? &ts : nullptr, nullptr, 0);
}

void futex_wake_all(std::uint32_t* word) {
    syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

} // namespace pc
