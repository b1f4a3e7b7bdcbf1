/*
 * Brings up a private X server for the window tests and launches the programs run against it.
 * start_x starts Xvfb with its messages going to a temporary file, reads the display number from
 * its output pipe, then polls the local sockets until one accepts. The XServer it fills carries
 * the process, pipe and log path on to describe and stop_x. stop_x is needed after a failed
 * start_x too, which can leave a log file and a running process behind.
 */
#include "tests/window/x_display.h"

#include "pc/shell/command.h"

#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace window_test {
namespace {

// True when the server of display `number` takes a connection on its local socket, the
// abstract one or the file in /tmp/.X11-unix, as the X library tries them.
bool takes_connections(const std::string& number) {
    std::string name = "/tmp/.X11-unix/X" + number;
    for (bool abstract : {true, false}) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // An abstract name begins with a zero byte, which the cleared address already holds, so
        // the copy starts one byte later.
        std::size_t at = abstract ? 1 : 0;
        std::memcpy(addr.sun_path + at, name.data(), name.size());
        // A file path counts its closing zero; an abstract name must not, as a further byte would
        // belong to the name. For display 7 the name has 17 characters and both forms come to 18
        // bytes after the offset.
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
    // The 4 is the length of ".log", which mkstemps keeps while it replaces the X's before it.
    int log_fd = mkstemps(log_name, 4);
    if (log_fd < 0) return false;
    x.log = log_name;
    // -displayfd 1: it writes its display number on its standard output once it listens.
    // -noreset: the server stays as it is between one test client and the next, instead of
    // starting over each time the last one leaves.
    test_support::Launch l;
    l.argv = {
        "/usr/bin/Xvfb", "-displayfd", "1",
        "-screen",       "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
        "-nolisten",     "tcp",        "-noreset"};
    l.env = test_support::environment({});
    l.errors = test_support::Launch::errors_into_fd;
    l.errors_fd = log_fd;
    Child c = test_support::start(l);
    close(log_fd);
    // Stored before the checks below, so that stop_x can end a server that started but never
    // became ready.
    x.pid = c.pid;
    x.out = c.out;
    if (c.pid < 0) return false;
    std::string number;
    bool ok = read_line(c, number, 20000) && !number.empty();
    if (ok) {
        x.display = ":" + number;
        ok = wait_for([&] { return takes_connections(number); }, 10000);
    }
    return ok;
}

std::string describe(const XServer& x) {
    std::string text = "X server " + (x.display.empty() ? std::string("(no display)") : x.display);
    text += x.pid > 0 && alive(x.pid) ? " running" : " not running";
    // substr(1) on an empty display would throw, so the colon is skipped only when there is one.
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
        // Reaps the child; resetting pid afterwards makes a second stop_x harmless, since the
        // number may by then belong to another process.
        waitpid(x.pid, nullptr, 0);
        x.pid = -1;
    }
    if (x.out >= 0) close(x.out);
    x.out = -1;
    if (!x.log.empty()) unlink(x.log.c_str());
    x.log.clear();
}

std::vector<std::string> environment(const std::vector<std::string>& extra) {
    return test_support::environment(
        {"DISPLAY=", "WAYLAND_DISPLAY=", "PCSCREEN=", "PCSCREEN_WINDOW=", "PCSCREEN_CONSOLE=",
         "PCSCREEN_JOURNAL=", "PCSCREEN_WINDOW_LOG=", "PCSCREEN_SHOTS="},
        extra);
}

Child start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            bool with_errors, const std::string& dir) {
    test_support::Launch l;
    l.argv = argv;
    l.env = env;
    l.dir = dir;
    if (with_errors) l.errors = test_support::Launch::joined;
    return test_support::start(l);
}

std::string run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                int& status) {
    test_support::Launch l;
    l.argv = argv;
    l.env = env;
    test_support::Ran r = test_support::run(l, 30000);
    status = r.status;
    return r.out;
}

std::string bin_dir() {
    return pc::command::own_directory();
}

} // namespace window_test
