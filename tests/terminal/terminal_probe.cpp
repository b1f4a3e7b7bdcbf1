// A terminal for bench/terminal.sh: runs `pcscreen term` on a pseudo-terminal of COLS x ROWS
// cells of CELL_W x CELL_H pixels that answers the device attributes as a terminal with
// sixel does, reads and drops all it writes (counting the bytes), and on SIGTERM or SIGINT
// types Ctrl-] and waits for it to end.
//   terminal_probe COLS ROWS CELL_W CELL_H [PROGRAM ARG...]
// PROGRAM ARG... in place of this build's `pcscreen term`: another build's, or one run under
// a tool (valgrind --tool=callgrind ... pcscreen term).
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::atomic<bool> stop{false};

void on_signal(int) {
    stop.store(true);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: terminal_probe COLS ROWS CELL_W CELL_H [PROGRAM ARG...]\n");
        return 2;
    }
    struct winsize ws {};
    ws.ws_col = static_cast<unsigned short>(std::atoi(argv[1]));
    ws.ws_row = static_cast<unsigned short>(std::atoi(argv[2]));
    ws.ws_xpixel = static_cast<unsigned short>(ws.ws_col * std::atoi(argv[3]));
    ws.ws_ypixel = static_cast<unsigned short>(ws.ws_row * std::atoi(argv[4]));
    std::string program = std::string(TERMINAL_PROBE_BIN_DIR) + "/pcscreen";
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        if (argc > 5) {
            execvp(argv[5], argv + 5);
            _exit(127);
        }
        char* args[] = {program.data(), const_cast<char*>("term"), nullptr};
        execv(program.c_str(), args);
        _exit(127);
    }
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    std::string seen;
    bool answered = false, typed = false;
    long long total = 0;
    for (;;) {
        if (stop.load() && !typed) {
            (void)!write(master, "\x1d", 1);
            typed = true;
        }
        struct pollfd p = {master, POLLIN, 0};
        int n = poll(&p, 1, 200);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) continue;
        char buf[65536];
        ssize_t got = read(master, buf, sizeof buf);
        if (got <= 0) break;
        total += got;
        if (!answered) {
            seen.append(buf, static_cast<std::size_t>(got));
            if (seen.find("\x1b[c") != std::string::npos) {
                (void)!write(master, "\x1b[?62;4;22c", 11);
                answered = true;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::fprintf(stderr, "terminal_probe: %lld bytes from pcscreen term\n", total);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
