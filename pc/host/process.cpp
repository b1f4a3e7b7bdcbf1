#include "pc/host/process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace pc {
namespace {

// Without pidfds: /proc/PID/stat tells a zombie ("PID (name) Z ...") from a live process.
bool alive_by_proc(pid_t pid) {
    if (kill(pid, 0) != 0 && errno != EPERM) return false;
    char path[40] = "/proc/";
    char digits[16];
    int n = 0;
    for (pid_t v = pid; v > 0 && n < 15; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
    int at = 6;
    while (n > 0) path[at++] = digits[--n];
    const char tail[] = "/stat";
    for (char c : tail) path[at++] = c;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true; // no /proc: trust kill
    char buf[256];
    ssize_t got = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (got <= 0) return true;
    // The state follows the last ')' (the name may hold blanks and parentheses).
    ssize_t close_paren = -1;
    for (ssize_t i = 0; i < got; ++i)
        if (buf[i] == ')') close_paren = i;
    if (close_paren < 0 || close_paren + 2 >= got) return true;
    char state = buf[close_paren + 2];
    return state != 'Z' && state != 'X';
}

} // namespace

int process_handle(pid_t pid) {
    if (pid <= 0) return -1;
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

bool process_alive(pid_t pid) {
    if (pid <= 0) return false;
    int fd = process_handle(pid);
    if (fd < 0) return errno == ESRCH ? false : alive_by_proc(pid);
    // A pidfd is readable once its process has ended, reaped or not.
    struct pollfd p = {fd, POLLIN, 0};
    int n = poll(&p, 1, 0);
    close(fd);
    return n == 0;
}

bool wait_process_end(pid_t pid, int timeout_ms) {
    int fd = process_handle(pid);
    if (fd >= 0) {
        struct pollfd p = {fd, POLLIN, 0};
        int n;
        while ((n = poll(&p, 1, timeout_ms)) < 0 && errno == EINTR) {
        }
        close(fd);
        return n != 0;
    }
    if (!process_alive(pid)) return true;
    // A kernel without pidfd_open: look ten times a second.
    for (int waited = 0; timeout_ms < 0 || waited < timeout_ms; waited += 100) {
        struct timespec tenth = {0, 100000000L};
        nanosleep(&tenth, nullptr);
        if (!process_alive(pid)) return true;
    }
    return false;
}

void end_with_parent() {
    // The parent may end between the start and the prctl: then getppid() has changed to the
    // process that took this one over.
    pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) raise(SIGTERM);
}

} // namespace pc
