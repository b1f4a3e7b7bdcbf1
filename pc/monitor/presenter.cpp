#include "pc/monitor/presenter.h"

#include "pc/host/descriptor.h"
#include "pc/host/process.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace pc::presenter {

void watch_changes(ChangeWatch& watch, std::uint32_t seen) {
    std::thread([&watch, seen]() mutable {
        for (;;) {
            std::uint32_t now = wait_for_change(seen, -1);
            if (now == seen) continue;
            seen = now;
            if (!watch.pending.exchange(true)) watch.changed(watch.context);
        }
    }).detach();
}

void change_taken(ChangeWatch& watch) {
    watch.pending.store(false);
}

std::int32_t owner(const AdapterFile& a) {
    std::int32_t pid = a.owner_pid;
    return process_alive(pid) ? pid : 0;
}

int owner_handle(std::int32_t owner) {
    return process_handle(owner);
}

void watch_owner(std::int32_t owner, void (*ended)(void* context), void* context) {
    std::thread([owner, ended, context] {
        wait_process_end(owner, -1);
        ended(context);
    }).detach();
}

void log_line(std::FILE* log, const std::string& what) {
    if (!log) return;
    std::fprintf(log, "%s %lld\n", what.c_str(), now_ns());
    std::fflush(log);
}

long long now_ns() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void say_ready(int fd, const std::string& detail) {
    if (fd < 0) return;
    write_all(fd, detail.empty() ? std::string("R") : "R" + detail + "\n");
}

void say_given_back(int fd) {
    if (fd < 0) return;
    const char d = 'D';
    write_all(fd, &d, 1);
}

namespace {

// Waits until `fd` can be read or `timeout_ms` passes; false on the timeout or an error.
bool readable(int fd, int timeout_ms) {
    struct pollfd p = {fd, POLLIN, 0};
    int n;
    while ((n = poll(&p, 1, timeout_ms)) < 0 && errno == EINTR) {
    }
    return n > 0;
}

} // namespace

bool spawn(const std::string& program, const char* verb, bool own_session, bool keep_terminal,
           pid_t& pid, int& status_fd) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!keep_terminal) {
        // The window keeps none of this program's terminal or pipes: a caller that reads
        // this program's output to its end must not wait for the window too. Its own
        // messages reach a terminal only.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (!isatty(2)) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    // The window in its own session: Ctrl-C typed at this program's terminal does not close
    // it. The terminal's presenter stays in this program's process group, the terminal's
    // foreground, which gets the terminal's size changes.
    if (own_session) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);
    std::string verb_arg = verb, fd_option = "--ready-fd=3", path = program;
    char* argv[] = {path.data(), verb_arg.data(), fd_option.data(), nullptr};
    int err = posix_spawn(&pid, program.c_str(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(fds[1]);
    if (err != 0) {
        close(fds[0]);
        return false;
    }
    status_fd = fds[0];
    return true;
}

bool read_ready(int fd, int timeout_ms, std::string* detail) {
    if (!detail) {
        // One byte only: what follows (the terminal's 'D') is the watcher's to read.
        if (!readable(fd, timeout_ms)) return false;
        char byte = 0;
        ssize_t got;
        while ((got = read(fd, &byte, 1)) < 0 && errno == EINTR) {
        }
        return got == 1 && byte == 'R';
    }
    std::string got;
    while (got.find('\n') == std::string::npos && got.size() < 4096) {
        if (!readable(fd, timeout_ms)) return false;
        char buf[512];
        ssize_t r;
        while ((r = read(fd, buf, sizeof buf)) < 0 && errno == EINTR) {
        }
        if (r <= 0) return false;
        got.append(buf, static_cast<std::size_t>(r));
    }
    std::size_t end = got.find('\n');
    if (got.size() < 2 || got[0] != 'R' || end == std::string::npos) return false;
    *detail = got.substr(1, end - 1);
    return true;
}

void reap(pid_t pid) {
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

void reap_when_done(pid_t pid) {
    std::thread([pid] {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

} // namespace pc::presenter
