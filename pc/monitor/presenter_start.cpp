#include "pc/monitor/presenter_start.h"

#include "pc/shell/command.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace pc::monitor {
namespace {

// Long enough for a slow remote display, short enough that a dead one does not stall the
// program.
constexpr int ready_timeout_ms = 5000;

bool set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

void say_how_to_see(const char* why) {
    std::fprintf(stderr,
                 "pcscreen: %s; to see the screen, run 'export PCSCREEN=$(pcscreen new)' "
                 "first, then 'pcscreen shot FILE.png' while or after the program runs\n",
                 why);
}

// Waits for the window's byte; false when it ended or did not come in time.
bool wait_ready(int fd) {
    struct pollfd p = {fd, POLLIN, 0};
    int n;
    while ((n = poll(&p, 1, ready_timeout_ms)) < 0 && errno == EINTR) {
    }
    if (n <= 0) return false;
    char byte = 0;
    ssize_t got;
    while ((got = read(fd, &byte, 1)) < 0 && errno == EINTR) {
    }
    return got == 1 && byte == 'R';
}

} // namespace

void start_presenter() {
    const char* choice = std::getenv("PCSCREEN_WINDOW");
    if (choice && std::strcmp(choice, "none") == 0) return;
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
        say_how_to_see("no display server for the window (DISPLAY and WAYLAND_DISPLAY are unset)");
        return;
    }
    std::optional<std::string> program = command::program_path("pcscreen");
    if (!program) {
        say_how_to_see("no pcscreen program to show the window");
        return;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;

    // The window keeps none of this program's terminal or pipes: a caller that reads this
    // program's output to its end must not wait for the window too. Its own messages reach a
    // terminal only.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!isatty(2)) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    // Its own session: Ctrl-C typed at this program's terminal does not close the window.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string verb = "window", fd_option = "--ready-fd=3";
    char* argv[] = {program->data(), verb.data(), fd_option.data(), nullptr};
    pid_t pid = 0;
    int err = posix_spawn(&pid, program->c_str(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(fds[1]);
    bool ready = err == 0 && wait_ready(fds[0]);
    close(fds[0]);
    if (ready) {
        // Reaped when it ends, so that it is not taken for alive as a zombie; nothing else
        // here waits for it.
        std::thread([pid] {
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        return;
    }
    if (err == 0) {
        kill(pid, SIGKILL);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    say_how_to_see("the window could not be opened");
}

} // namespace pc::monitor
