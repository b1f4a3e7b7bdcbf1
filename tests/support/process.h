// What tests look at in the processes they start, through /proc: whether one is still there,
// whether it sleeps (waiting, as opposed to running or about to run), the CPU time it used;
// and waiting for a condition the test can observe instead of sleeping a fixed time.
#pragma once

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <thread>

namespace test_support {

namespace detail {
// /proc/PID/stat after the command's name (which may hold blanks and parentheses), or "".
inline std::string stat_fields(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text{std::istreambuf_iterator<char>(in), {}};
    std::size_t paren = text.rfind(')');
    return paren == std::string::npos || paren + 2 >= text.size() ? "" : text.substr(paren + 2);
}
} // namespace detail

// The process's state as the kernel gives it ('R' running, 'S' asleep, 'Z' ended but not
// reaped...), or 0 when there is no such process.
inline char process_state(pid_t pid) {
    const std::string fields = pid > 0 ? detail::stat_fields(pid) : "";
    return fields.empty() ? '\0' : fields[0];
}

// There, and not ended.
inline bool alive(pid_t pid) {
    const char state = process_state(pid);
    return state != '\0' && state != 'Z' && state != 'X';
}

// CPU time used so far in clock ticks (user + system), or -1 when there is no such process.
inline long cpu_ticks(pid_t pid) {
    std::istringstream in(detail::stat_fields(pid));
    std::string field;
    long utime = -1, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime < 0 ? -1 : utime + stime;
}

// Polls `done` until it holds or `timeout_ms` pass; false on the timeout.
template <class F> bool wait_until(F done, int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Waits until the process sleeps (state 'S'): it has come to a wait, for a key, a device or a
// child, and will not go on by itself.
inline bool wait_until_asleep(pid_t pid, int timeout_ms) {
    return wait_until([pid] { return process_state(pid) == 'S'; }, timeout_ms);
}

} // namespace test_support
