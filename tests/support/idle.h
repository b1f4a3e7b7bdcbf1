// The one definition of idle for the presenters' idle checks (the window's, the terminal's and,
// through tests/support/idle_check, the browser's): the processes first come to rest, each
// asleep with its CPU time standing still over a short look, so that the redraws a change
// started are over; then, over a window of three seconds, none of them may use one clock tick.
// A loop that polls spends tens of ticks (of 10 ms) in that time.
#pragma once

#include "tests/support/process.h"

#include <chrono>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace test_support {

struct IdleUse {
    bool rested = false;               // every process came to rest before the window
    std::vector<long> ticks;           // the ticks each used over the window (-1: it was gone)
    std::vector<std::string> restless; // when it did not: what each did in the last look

    // Rested, and none used a tick or went away.
    bool idle() const {
        if (!rested) return false;
        for (long t : ticks)
            if (t != 0) return false;
        return true;
    }
    // For a failure message: what each process did, by the names given.
    std::string report(const std::vector<std::string>& names) const {
        std::string text =
            rested ? "" : "they never came to rest (asleep, no CPU over a short look): ";
        const std::size_t n = rested ? ticks.size() : restless.size();
        for (std::size_t i = 0; i < n; ++i) {
            const std::string name = i < names.size() ? names[i] : "process " + std::to_string(i);
            text += (i == 0 ? "" : "; ") + name + " " +
                    (!rested        ? restless[i]
                     : ticks[i] < 0 ? std::string("went away")
                                    : "used " + std::to_string(ticks[i] * 10) + " ms");
        }
        return text;
    }
};

inline constexpr int idle_window_ms = 3000;
inline constexpr int idle_look_ms = 200;
inline constexpr int idle_rest_timeout_ms = 15000;

namespace detail {
inline std::vector<long> ticks_of(const std::vector<pid_t>& pids) {
    std::vector<long> t;
    for (pid_t p : pids) t.push_back(cpu_ticks(p));
    return t;
}
inline bool all_asleep(const std::vector<pid_t>& pids) {
    for (pid_t p : pids)
        if (process_state(p) != 'S') return false;
    return true;
}
} // namespace detail

// Waits until the processes rest, then measures what they use over the window.
inline IdleUse measure_idle(const std::vector<pid_t>& pids, int window_ms = idle_window_ms) {
    IdleUse use;
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(idle_rest_timeout_ms);
    while (!use.rested && std::chrono::steady_clock::now() < end) {
        wait_until([&] { return detail::all_asleep(pids); }, idle_look_ms * 5);
        const std::vector<long> first = detail::ticks_of(pids);
        std::this_thread::sleep_for(std::chrono::milliseconds(idle_look_ms));
        const std::vector<long> then = detail::ticks_of(pids);
        use.rested = true;
        use.restless.clear();
        for (std::size_t i = 0; i < pids.size(); ++i) {
            const char state = process_state(pids[i]);
            if (then[i] < 0 || state == '\0') {
                use.restless.push_back("went away");
            } else if (state != 'S' || then[i] != first[i]) {
                use.restless.push_back(std::string("in state ") + state + ", " +
                                       std::to_string((then[i] - first[i]) * 10) +
                                       " ms in the last look");
            } else {
                use.restless.push_back("at rest");
                continue;
            }
            use.rested = false;
        }
    }
    if (!use.rested) return use;
    const std::vector<long> before = detail::ticks_of(pids);
    std::this_thread::sleep_for(std::chrono::milliseconds(window_ms));
    const std::vector<long> after = detail::ticks_of(pids);
    for (std::size_t i = 0; i < pids.size(); ++i)
        use.ticks.push_back(after[i] < 0 ? -1 : after[i] - before[i]);
    return use;
}

} // namespace test_support
