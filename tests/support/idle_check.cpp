// idle_check PID...: the idle check of tests/support/idle.h for tests that are not C++ (the
// browser's page tests): waits until the processes rest, measures them over the window, and
// prints one line, "idle" or what each used; exit 0 when idle, 1 when not, 2 on bad use.
#include "tests/support/idle.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<pid_t> pids;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        const long pid = std::strtol(argv[i], &end, 10);
        if (end == argv[i] || *end != '\0' || pid <= 0) {
            std::fprintf(stderr, "idle_check: not a process id: %s\n", argv[i]);
            return 2;
        }
        pids.push_back(static_cast<pid_t>(pid));
        names.push_back(std::string("process ") + argv[i]);
    }
    if (pids.empty()) {
        std::fprintf(stderr, "usage: idle_check PID...\n");
        return 2;
    }
    const test_support::IdleUse use = test_support::measure_idle(pids);
    std::printf("%s\n", use.idle() ? "idle" : use.report(names).c_str());
    return use.idle() ? 0 : 1;
}
