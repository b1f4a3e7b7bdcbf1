#include "pc/monitor/presenter_start.h"

#include "pc/bios/keyboard.h"
#include "pc/hardware/adapter.h"
#include "pc/host/cleanup.h"
#include "pc/host/descriptor.h"
#include "pc/monitor/terminal_mode.h"
#include "pc/shell/command.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace pc::monitor {
namespace {

// Long enough for a slow remote display or terminal, and for a window manager that maps its
// first window late (SDL waits for the map before the window reports ready: under openbox on
// a busy machine that once took more than 5 s); short enough that a dead display does not
// stall the program for long.
constexpr int ready_timeout_ms = 10000;

bool set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// Waits for the presenter's byte; false when it ended or did not come in time.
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

void reap(pid_t pid) {
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Starts `pcscreen VERB --ready-fd=3`; gives its pid and the read end of its status pipe.
bool spawn_presenter(const std::string& program, const char* verb, bool own_session,
                     bool keep_terminal, pid_t& pid, int& status_fd) {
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

// The window.

bool window_possible(std::string& why) {
    if (set("DISPLAY") || set("WAYLAND_DISPLAY")) return true;
    why = "no display server for the window (DISPLAY and WAYLAND_DISPLAY are unset)";
    return false;
}

bool start_window(const std::string& program, std::string& why) {
    pid_t pid = 0;
    int fd = -1;
    if (!spawn_presenter(program, "window", true, false, pid, fd)) {
        why = "the window could not be started";
        return false;
    }
    bool ready = wait_ready(fd);
    close(fd);
    if (ready) {
        // Reaped when it ends, so that it is not taken for alive as a zombie; nothing else
        // here waits for it.
        std::thread([pid] {
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        return true;
    }
    reap(pid);
    why = "the window could not be opened";
    return false;
}

// The terminal. This program saves the terminal's modes before the presenter takes it and
// puts them back when the presenter dies without doing so; its own end ends the presenter
// first, so that the shell gets the terminal back as it was.

struct termios saved_modes;
bool modes_saved = false;
pid_t terminal_pid = 0;
int terminal_status = -1;
std::atomic<bool> terminal_done{false}; // the terminal is given back
std::atomic<bool> ending{false};        // this process is ending

void give_terminal_back() {
    pc::write_all(1, terminal::leave_sequence, sizeof terminal::leave_sequence - 1);
    if (modes_saved) tcsetattr(0, TCSAFLUSH, &saved_modes);
}

// Sleeps until the presenter ends. One that ended without giving the terminal back (killed,
// crashed) leaves it to this program; either way the program's input ends, as when its
// window closes, unless the program is ending itself.
void watch_terminal_presenter() {
    bool given_back = false;
    for (;;) {
        char byte = 0;
        ssize_t n = read(terminal_status, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n == 1 && byte == 'D') given_back = true;
        if (n <= 0 || given_back) break;
    }
    if (!given_back) give_terminal_back();
    while (waitpid(terminal_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    terminal_done.store(true);
    if (!ending.load()) keyboard::close_input();
}

void sleep_ms(long ms) {
    struct timespec ts = {0, ms * 1000000L};
    while (nanosleep(&ts, &ts) < 0 && errno == EINTR) {
    }
}

bool wait_done(int ms) {
    for (int waited = 0; !terminal_done.load() && waited < ms; waited += 2) sleep_ms(2);
    return terminal_done.load();
}

// At this process's end (async-signal-safe). A screen kept after the program (the viewer
// run on its own) stays in the terminal until a key, and the shell waits for it.
void end_terminal_presenter() {
    ending.store(true);
    if (terminal_done.load()) return;
    if (screen_kept_after_exit()) {
        kill(terminal_pid, SIGUSR1);
        // The watcher sees the presenter end (after a key, a hang-up, or its death).
        while (!terminal_done.load()) sleep_ms(20);
        return;
    }
    kill(terminal_pid, SIGTERM);
    if (wait_done(2000)) return;
    kill(terminal_pid, SIGKILL);
    if (wait_done(500)) return;
    give_terminal_back();
}

bool terminal_possible(std::string& why) {
    if (isatty(0) && isatty(1)) return true;
    why = "standard input and output are not a terminal";
    return false;
}

bool start_terminal(const std::string& program, std::string& why) {
    modes_saved = tcgetattr(0, &saved_modes) == 0;
    pid_t pid = 0;
    int fd = -1;
    if (!spawn_presenter(program, "term", false, true, pid, fd)) {
        why = "the terminal's presenter could not be started";
        return false;
    }
    if (!wait_ready(fd)) {
        close(fd);
        reap(pid);
        give_terminal_back();
        why = "the terminal did not take the screen";
        return false;
    }
    terminal_pid = pid;
    terminal_status = fd;
    // The watcher takes none of the signals that end this process: its clean-up waits for it.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    std::thread(watch_terminal_presenter).detach();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    at_cleanup(end_terminal_presenter);
    return true;
}

// The browser: `pcscreen serve` says "R" and the page's address on a line when it listens;
// the address goes to standard error once, before the program's first screen.

bool browser_possible(std::string&) {
    return true;
}

bool read_address(int fd, std::string& address) {
    std::string got;
    while (got.find('\n') == std::string::npos && got.size() < 4096) {
        struct pollfd p = {fd, POLLIN, 0};
        int n;
        while ((n = poll(&p, 1, ready_timeout_ms)) < 0 && errno == EINTR) {
        }
        if (n <= 0) return false;
        char buf[512];
        ssize_t r;
        while ((r = read(fd, buf, sizeof buf)) < 0 && errno == EINTR) {
        }
        if (r <= 0) return false;
        got.append(buf, static_cast<std::size_t>(r));
    }
    std::size_t end = got.find('\n');
    if (got.size() < 2 || got[0] != 'R' || end == std::string::npos) return false;
    address = got.substr(1, end - 1);
    return true;
}

bool start_browser(const std::string& program, std::string& why) {
    pid_t pid = 0;
    int fd = -1;
    if (!spawn_presenter(program, "serve", true, false, pid, fd)) {
        why = "the web page's server could not be started";
        return false;
    }
    std::string address;
    bool ready = read_address(fd, address);
    close(fd);
    if (!ready) {
        reap(pid);
        why = "the web page could not be served";
        return false;
    }
    std::thread([pid] {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    std::fprintf(stderr, "pcscreen: the screen is at %s\n", address.c_str());
    return true;
}

// The presenters by their names in PCSCREEN_WINDOW; automatic takes the first that can show.
struct Presenter {
    const char* name;
    bool automatic; // tried when PCSCREEN_WINDOW is unset
    bool (*possible)(std::string& why);
    bool (*start)(const std::string& program, std::string& why);
};

const Presenter presenters[] = {
    {"window", true, window_possible, start_window},
    {"terminal", true, terminal_possible, start_terminal},
    {"browser", false, browser_possible, start_browser},
};

void say_where_the_screen_is(const std::string& why, const std::string& program) {
    const char* path = std::getenv("PCSCREEN");
    std::fprintf(stderr,
                 "pcscreen: %s; the screen is in the adapter %s: save a picture of it with "
                 "'PCSCREEN=%s %s shot screen.png'\n",
                 why.c_str(), path ? path : "?", path ? path : "?", program.c_str());
}

} // namespace

void start_presenter() {
    const char* choice = std::getenv("PCSCREEN_WINDOW");
    if (choice && std::strcmp(choice, "none") == 0) return;
    std::optional<std::string> program = command::program_path("pcscreen");
    if (!program) {
        say_where_the_screen_is("no pcscreen program to show the screen", "pcscreen");
        return;
    }
    std::string reasons;
    bool found = false;
    for (const Presenter& p : presenters) {
        bool wanted = choice && *choice ? std::strcmp(choice, p.name) == 0 : p.automatic;
        if (!wanted) continue;
        found = true;
        std::string why;
        if (p.possible(why) && p.start(*program, why)) return;
        reasons += (reasons.empty() ? "" : " and ") + why;
    }
    if (!found) {
        std::string known;
        for (const Presenter& p : presenters)
            known += std::string(known.empty() ? "" : ", ") + p.name;
        reasons = std::string("PCSCREEN_WINDOW=") + choice +
                  " names no presenter (known: " + known + ", none)";
    }
    say_where_the_screen_is(reasons, *program);
}

} // namespace pc::monitor
