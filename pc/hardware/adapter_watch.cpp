#include "pc/hardware/adapter_watch.h"

#include "pc/host/process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pc {
namespace {

// What the watcher knows; set before the fork, so only read after it.
const char* watched_path = nullptr;
dev_t watched_dev = 0;
ino_t watched_ino = 0;

bool still_ours() {
    struct stat st {};
    return stat(watched_path, &st) == 0 && st.st_dev == watched_dev && st.st_ino == watched_ino;
}

void remove_if_ours() {
    if (still_ours()) unlink(watched_path);
}

// Someone cut the file short: it is of no use to anybody now.
void on_bus_error(int) {
    remove_if_ours();
    _exit(0);
}

void wait_for_end(int handle, pid_t pid) {
    if (handle >= 0) {
        struct pollfd p = {handle, POLLIN, 0};
        while (poll(&p, 1, -1) < 0 && errno == EINTR) {
        }
        return;
    }
    wait_process_end(pid, -1);
}

// The watcher itself: a copy of the maker that only waits and unlinks (async-signal-safe
// calls only, since the maker may have had threads when it forked).
[[noreturn]] void watch(AdapterFile& a, int owner_handle, pid_t owner) {
    struct sigaction sa {};
    sa.sa_handler = on_bus_error;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGBUS, &sa, nullptr);
    // Not the maker's clean-ups on a signal: they are the maker's business.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(sig, SIG_DFL);
    wait_for_end(owner_handle, owner);
    for (;;) {
        if (!still_ours()) _exit(0); // the maker or its window removed it, as they should
        pid_t window = a.presenter.pid.load();
        if (a.window_keeps.load() != window_keeps_left || !process_alive(window)) {
            remove_if_ours();
            _exit(0);
        }
        // Left to a window that shows it: that window removes it when it closes, unless it
        // is killed too.
        int handle = process_handle(window);
        if (handle < 0 && !process_alive(window)) continue;
        wait_for_end(handle, window);
        if (handle >= 0) close(handle);
    }
}

} // namespace

void watch_implicit_adapter(AdapterFile& a, const char* path) {
    struct stat st {};
    if (stat(path, &st) != 0) return;
    watched_path = path;
    watched_dev = st.st_dev;
    watched_ino = st.st_ino;
    pid_t owner = getpid();
    int owner_handle = process_handle(owner);
    pid_t middle = fork();
    if (middle == 0) {
        // Twice, so that the watcher is nobody's child here and nobody waits for it.
        setsid();
        if (fork() != 0) _exit(0);
        // None of the maker's files: a caller that reads the maker's output to its end must
        // not wait for the watcher too.
        int keep = owner_handle >= 0 ? dup2(owner_handle, 3) : -1;
        close_range(keep >= 0 ? 4 : 3, ~0U, 0);
        int null = open("/dev/null", O_RDWR);
        for (int fd = 0; fd <= 2; ++fd)
            if (null >= 0 && null != fd) dup2(null, fd);
        if (null > 2) close(null);
        prctl(PR_SET_NAME, "pcscreen-watch");
        watch(a, keep, owner);
    }
    if (owner_handle >= 0) close(owner_handle);
    if (middle > 0)
        while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
        }
}

} // namespace pc
