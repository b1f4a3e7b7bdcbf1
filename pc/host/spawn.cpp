#include "pc/host/spawn.h"

#include "pc/host/cleanup.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pc {
namespace {

int exit_code(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

void wait_for(pid_t pid, int& status) {
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0)
        if (errno != EINTR) {
            status = 0; // nothing known of how it ended
            return;
        }
    status = exit_code(raw);
}

// The program running now and the pipe its output comes through, for the clean-up.
volatile pid_t running_child = 0;
volatile int child_output = -1;

// A clean-up, so async-signal-safe: the pipe is closed first, so that a child that writes
// more ends (a broken pipe) instead of waiting for a reader that is gone; one that only waits
// (SAY while a voice plays) is told to end, as the interpreter does.
void wait_for_running_child() {
    pid_t pid = running_child;
    if (pid <= 0) return;
    if (child_output >= 0) close(child_output);
    child_output = -1;
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    running_child = 0;
}

void pump(int fd, void (*output)(std::string_view)) {
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        output(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
}

} // namespace

int run_program(const char* path, char* const argv[], char* const envp[], int& status) {
    pid_t pid = 0;
    int err = posix_spawn(&pid, path, nullptr, nullptr, argv, envp ? envp : environ);
    if (err != 0) return err;
    wait_for(pid, status);
    return 0;
}

int run_program_with_output(const char* path, char* const argv[], char* const envp[],
                            void (*output)(std::string_view), int& status) {
    static bool cleanup_registered = false;
    if (!cleanup_registered) {
        // Registered after the adapter's, so it runs before the adapter is let go.
        cleanup_registered = true;
        at_cleanup(wait_for_running_child);
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return ENOMEM;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);

    struct sigaction ignore {
    }, old_int{}, old_quit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    if (old_int.sa_handler != SIG_IGN) sigaddset(&defaults, SIGINT);
    if (old_quit.sa_handler != SIG_IGN) sigaddset(&defaults, SIGQUIT);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    int err = posix_spawn(&pid, path, &actions, &attr, argv, envp ? envp : environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(fds[1]);
    if (err == 0) {
        child_output = fds[0];
        running_child = pid;
        pump(fds[0], output);
        wait_for(pid, status);
        running_child = 0;
        child_output = -1;
    }
    close(fds[0]);
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    return err;
}

} // namespace pc
