/*
 * Keeps a fixed table of functions and runs it from exit, a signal or a direct call, whichever
 * comes first.
 */
#include "pc/host/cleanup.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <initializer_list>

namespace pc {
namespace {

constexpr int max_hooks = 8;
void (*hooks[max_hooks])();
std::atomic<int> hook_count{0};
std::atomic<bool> ran{false};

void run_hooks() {
    // The exchange lets one caller through, so a signal that lands during exit does not start the
    // hooks again.
    if (ran.exchange(true)) return;
    for (int i = hook_count.load() - 1; i >= 0; --i) hooks[i]();
}

void on_signal(int sig) {
    run_hooks();
    std::signal(sig, SIG_DFL);
    // Raised again under the default action, so the parent sees a death by this signal.
    std::raise(sig);
}

} // namespace

void run_cleanups() {
    run_hooks();
}

void at_cleanup(void (*fn)()) {
    static bool installed = false;
    if (!installed) {
        installed = true;
        std::atexit(run_hooks);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            struct sigaction sa {};
            sa.sa_handler = on_signal;
            sigemptyset(&sa.sa_mask);
            // Keep a signal the parent chose to ignore ignored.
            struct sigaction old {};
            sigaction(sig, nullptr, &old);
            if (old.sa_handler == SIG_IGN) continue;
            sigaction(sig, &sa, nullptr);
        }
    }
    int n = hook_count.load();
    if (n < max_hooks) {
        hooks[n] = fn;
        // Counted only once the slot is filled, so a signal in between finds no empty entry.
        hook_count.store(n + 1);
    }
}

} // namespace pc
