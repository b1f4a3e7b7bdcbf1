/*
 * Programs are started with fork and execve, then either handed back to the caller or run to their
 * end. Whatever allocates (argument arrays, pipes, the input file) is done before the fork; the
 * child then sets up its descriptors, directory and limits, and execs. A caller of start goes on
 * with read_line and wait_child, while run has its own loop that polls, reads and reaps. A Child
 * holds the pid and the read ends of the pipes, each set to -1 once reaped by wait_child or
 * closed.
 */
#include "tests/support/run.h"

#include "tests/support/process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace test_support {
namespace {

// The pointers lead into the strings themselves, so `strings` must outlive the result and stay
// unchanged while it is used. The null at the end is what execve stops at.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// A name without a slash is looked up on our PATH before the fork, where nothing may be
// allocated any more.
std::string program_path(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/bin:/bin";
    // An empty entry is skipped: "/a::/b" gives end 2, then at 3 with end 3 (nothing between),
    // then "/b" from 4 to 6; at becomes 7, past the size, and the loop ends.
    for (std::size_t at = 0; at <= dirs.size();) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(at, end - at) + "/" + name;
        if (end > at && access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    // Not found: execve does no PATH search, so the bare name is tried in the child's directory,
    // and the child ends with 127 if that fails.
    return name;
}

} // namespace

int scratch_file(const std::string& bytes) {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/input-XXXXXX";
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    // The open descriptor keeps the file alive without its name, so it goes away with the last
    // close.
    unlink(name.c_str());
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(fd);
            return -1;
        }
        done += static_cast<std::size_t>(n);
    }
    // The child shares this offset; left after the last write, it would read end of file at once.
    lseek(fd, 0, SEEK_SET);
    return fd;
}

namespace {

// An exit gives its own code, a signal 128 plus its number: SIGKILL (9) gives 137.
int status_of(int wstatus) {
    if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
    return -1;
}

void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Appends what can be read now; false once the descriptor is at its end.
bool read_some(int fd, std::string& to) {
    // Reads until the pipe is drained, so the descriptor must be non-blocking; EAGAIN then means
    // empty for now, and a read of 0 that the writers are gone.
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            to.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

} // namespace

Child start(const Launch& launch) {
    Child c;
    if (launch.argv.empty()) return c;
    std::vector<std::string> argv = launch.argv, env = launch.env;
    argv[0] = program_path(argv[0]);
    std::vector<char*> args = pointers(argv), envp = pointers(env);
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    // Close-on-exec keeps the pipe ends out of the started program; the copies dup2 makes on 0, 1
    // and 2 don't carry the flag and survive the exec.
    if (launch.output == Launch::captured && pipe2(out, O_CLOEXEC) != 0) return c;
    if (launch.errors == Launch::apart && pipe2(err, O_CLOEXEC) != 0) {
        close_fd(out[0]);
        close_fd(out[1]);
        return c;
    }
    int in = launch.input_fd >= 0 ? -1 : launch.input ? scratch_file(*launch.input) : -1;
    const int output = launch.output == Launch::into_fd ? launch.output_fd : out[1];
    const pid_t pid = fork();
    if (pid == 0) {
        // Only calls that are safe after a fork from here on.
        if (launch.own_session) setsid();
        // setsid already makes a new group led by the child, so this is for a group without a
        // session.
        if (launch.own_group && !launch.own_session) setpgid(0, 0);
        const int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int null_out = open("/dev/null", O_WRONLY | O_CLOEXEC);
        const int input = launch.input_fd >= 0 ? launch.input_fd : in >= 0 ? in : null_in;
        dup2(input, 0);
        if (launch.own_session && isatty(0)) ioctl(0, TIOCSCTTY, 0);
        if (launch.output != Launch::kept_output)
            dup2(launch.output == Launch::dropped ? null_out : output, 1);
        // Must come after 1 is in place, since it copies wherever 1 points by now.
        if (launch.errors == Launch::joined) dup2(1, 2);
        if (launch.errors == Launch::apart) dup2(err[1], 2);
        if (launch.errors == Launch::discarded) dup2(null_out, 2);
        if (launch.errors == Launch::errors_into_fd) dup2(launch.errors_fd, 2);
        if (!launch.dir.empty() && chdir(launch.dir.c_str()) != 0) _exit(125);
        if (launch.address_space != 0) {
            const rlimit limit{launch.address_space, launch.address_space};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        }
        if (launch.file_size != 0) {
            const rlimit limit{launch.file_size, launch.file_size};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        // A relative path with a slash is resolved here, after the chdir, so against `dir`. The
        // codes 125 (directory), 126 (limit) and 127 (exec) reach the test as ordinary exit
        // statuses.
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    close_fd(in);
    // With our copy of the write end open, reading would never come to the end of the output.
    close_fd(out[1]);
    close_fd(err[1]);
    if (pid < 0) {
        close_fd(out[0]);
        close_fd(err[0]);
        return c;
    }
    c.pid = pid;
    c.out = out[0];
    c.err = err[0];
    c.own_group = launch.own_group || launch.own_session;
    return c;
}

bool read_line(Child& c, std::string& line, int timeout_ms) {
    line.clear();
    for (;;) {
        struct pollfd p = {c.out, POLLIN, 0};
        const int n = poll(&p, 1, timeout_ms);
        if (n <= 0) return false;
        char ch;
        // One byte at a time, so that nothing after the newline is taken from the next call or
        // another reader. At the end of the output, an unfinished last line is left in `line`
        // though the result is false.
        const ssize_t got = read(c.out, &ch, 1);
        if (got <= 0) return false;
        if (ch == '\n') return true;
        line += ch;
    }
}

// Output still in the pipes is not read here and is lost when they are closed, so read what
// matters first.
int wait_child(Child& c, int timeout_ms) {
    if (c.pid < 0) return c.status;
    int wstatus = 0;
    if (timeout_ms < 0) {
        while (waitpid(c.pid, &wstatus, 0) < 0 && errno == EINTR) {
        }
    } else if (!wait_until([&] { return waitpid(c.pid, &wstatus, WNOHANG) == c.pid; },
                           timeout_ms)) {
        return -1;
    }
    close_fd(c.out);
    close_fd(c.err);
    // Once reaped, the pid may be given to another process; -1 also makes a second call return the
    // kept status.
    c.pid = -1;
    c.status = status_of(wstatus);
    return c.status;
}

Ran run(const Launch& launch, int timeout_ms) {
    Ran r;
    Child c = start(launch);
    if (c.pid < 0) return r;
    for (int fd : {c.out, c.err})
        if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int wstatus = 0;
    bool ended = false;
    while (!ended) {
        struct pollfd p[2];
        nfds_t n = 0;
        if (c.out >= 0) p[n++] = {c.out, POLLIN, 0};
        if (c.err >= 0) p[n++] = {c.err, POLLIN, 0};
        // The short wait lets the loop notice an end that the pipes don't show, as when a
        // grandchild holds them open. With no pipes left, n is 0 and this is a plain sleep.
        poll(p, n, 20);
        if (c.out >= 0 && !read_some(c.out, r.out)) close_fd(c.out);
        if (c.err >= 0 && !read_some(c.err, r.err)) close_fd(c.err);
        const pid_t w = waitpid(c.pid, &wstatus, WNOHANG);
        ended = w == c.pid || (w < 0 && errno != EINTR);
        if (!ended && timeout_ms > 0 && std::chrono::steady_clock::now() > deadline) {
            // A negative pid signals the whole process group.
            kill(c.own_group ? -c.pid : c.pid, SIGKILL);
            waitpid(c.pid, &wstatus, 0);
            r.timed_out = true;
            break;
        }
    }
    // What it wrote just before it ended; a child it left holding the pipes keeps no one
    // waiting.
    if (c.out >= 0) read_some(c.out, r.out);
    if (c.err >= 0) read_some(c.err, r.err);
    close_fd(c.out);
    close_fd(c.err);
    // Children it left behind (there should be none) go with its group.
    if (c.own_group) kill(-c.pid, SIGKILL);
    r.status = r.timed_out ? -1 : status_of(wstatus);
    return r;
}

std::vector<std::string> environment(const std::vector<std::string>& dropped,
                                     const std::vector<std::string>& set) {
    // The key keeps its equals sign: "A=1" gives "A=", which differs from the "AB=" of "AB=1".
    auto name_of = [](const std::string& e) { return e.substr(0, e.find('=') + 1); };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        bool drop = false;
        // A prefix match: "LC_" drops LC_ALL and LC_CTYPE alike, "HOME=" just HOME.
        for (const std::string& d : dropped)
            if (v.compare(0, d.size(), d) == 0) drop = true;
        if (!drop) env.push_back(v);
    }
    // A later setting of a name wins over an earlier one and over ours.
    for (const std::string& s : set) {
        std::erase_if(env, [&](const std::string& e) { return name_of(e) == name_of(s); });
        env.push_back(s);
    }
    return env;
}

} // namespace test_support
