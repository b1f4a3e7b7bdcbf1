#include "tests/window/x_display.h"

#include "pc/shell/command.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace window_test {
namespace {

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

std::string find_program(const std::string& name) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        std::string path = std::string(dir) + "/" + name;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return name;
}

// True when the server of display `number` takes a connection on its local socket, the
// abstract one or the file in /tmp/.X11-unix, as the X library tries them.
bool takes_connections(const std::string& number) {
    std::string name = "/tmp/.X11-unix/X" + number;
    for (bool abstract : {true, false}) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::size_t at = abstract ? 1 : 0;
        std::memcpy(addr.sun_path + at, name.data(), name.size());
        auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at + name.size() +
                                          (abstract ? 0 : 1));
        bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0;
        close(fd);
        if (ok) return true;
    }
    return false;
}

} // namespace

bool have_xvfb() {
    return access("/usr/bin/Xvfb", X_OK) == 0;
}

bool start_x(XServer& x, int width, int height) {
    char log_name[] = "/tmp/xvfb-XXXXXX.log";
    int log_fd = mkstemps(log_name, 4);
    if (log_fd < 0) return false;
    x.log = log_name;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        close(log_fd);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, log_fd, 2);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    // -noreset: the server stays as it is between one test client and the next, instead of
    // starting over each time the last one leaves.
    std::vector<std::string> argv = {
        "/usr/bin/Xvfb", "-displayfd", "3",
        "-screen",       "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
        "-nolisten",     "tcp",        "-noreset"};
    std::vector<char*> args = pointers(argv);
    int err = posix_spawn(&x.pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    close(log_fd);
    if (err != 0) {
        close(fds[0]);
        x.pid = -1;
        return false;
    }
    Child c{x.pid, fds[0]};
    std::string number;
    bool ok = read_line(c, number, 20000) && !number.empty();
    close(fds[0]);
    if (ok) {
        x.display = ":" + number;
        ok = wait_for([&] { return takes_connections(number); }, 10000);
    }
    return ok;
}

std::string describe(const XServer& x) {
    std::string text = "X server " + (x.display.empty() ? std::string("(no display)") : x.display);
    text += x.pid > 0 && alive(x.pid) ? " running" : " not running";
    text += x.pid > 0 && takes_connections(x.display.substr(x.display.empty() ? 0 : 1))
                ? ", taking connections"
                : ", not taking connections";
    std::string said = read_file(x.log);
    if (!said.empty()) text += "; it said:\n" + said;
    return text;
}

void stop_x(XServer& x) {
    if (x.pid > 0) {
        kill(x.pid, SIGTERM);
        waitpid(x.pid, nullptr, 0);
        x.pid = -1;
    }
    if (!x.log.empty()) unlink(x.log.c_str());
    x.log.clear();
}

std::vector<std::string> environment(const std::vector<std::string>& extra) {
    static const char* const dropped[] = {"DISPLAY=",
                                          "WAYLAND_DISPLAY=",
                                          "PCSCREEN=",
                                          "PCSCREEN_WINDOW=",
                                          "PCSCREEN_CONSOLE=",
                                          "PCSCREEN_JOURNAL=",
                                          "PCSCREEN_WINDOW_LOG=",
                                          "PCSCREEN_SHOTS="};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        bool drop = false;
        for (const char* d : dropped)
            if (std::strncmp(*e, d, std::strlen(d)) == 0) drop = true;
        if (!drop) env.emplace_back(*e);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

Child start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            bool with_errors, const std::string& dir) {
    int fds[2];
    Child c;
    if (pipe2(fds, O_CLOEXEC) != 0) return c;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    if (with_errors) posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    std::vector<std::string> a = argv, e = env;
    if (a[0].find('/') == std::string::npos) a[0] = find_program(a[0]);
    std::vector<char*> args = pointers(a), envp = pointers(e);
    int err = posix_spawn(&c.pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (err != 0) {
        close(fds[0]);
        c.pid = -1;
        return c;
    }
    c.out = fds[0];
    return c;
}

bool read_line(Child& c, std::string& line, int timeout_ms) {
    line.clear();
    for (;;) {
        struct pollfd p = {c.out, POLLIN, 0};
        int n = poll(&p, 1, timeout_ms);
        if (n <= 0) return false;
        char ch;
        ssize_t got = read(c.out, &ch, 1);
        if (got <= 0) return false;
        if (ch == '\n') return true;
        line += ch;
    }
}

int wait_child(Child& c, int timeout_ms) {
    if (c.pid < 0) return c.status;
    int status = 0;
    bool ended = wait_for([&] { return waitpid(c.pid, &status, WNOHANG) == c.pid; }, timeout_ms);
    if (!ended) return -1;
    if (c.out >= 0) close(c.out);
    c.out = -1;
    c.pid = -1;
    c.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return c.status;
}

std::string run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                int& status) {
    Child c = start(argv, env);
    std::string out;
    if (c.pid < 0) {
        status = -1;
        return out;
    }
    char buf[4096];
    ssize_t n;
    while ((n = read(c.out, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    status = wait_child(c, 30000);
    return out;
}

std::string bin_dir() {
    return pc::command::own_directory();
}

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace window_test
