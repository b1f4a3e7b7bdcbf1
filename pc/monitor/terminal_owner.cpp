#include "pc/monitor/terminal_owner.h"

#include "pc/bios/keyboard.h"
#include "pc/hardware/adapter.h"
#include "pc/host/cleanup.h"
#include "pc/host/descriptor.h"
#include "pc/monitor/presenter.h"
#include "pc/monitor/terminal_mode.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace pc::monitor {
namespace {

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

bool in_the_foreground() {
    pid_t foreground = tcgetpgrp(0);
    return foreground < 0 || foreground == getpgrp();
}

// Started in the background (`program &`): the terminal is the shell's until the user brings
// the program to the foreground. Until then it waits, says so once, and touches nothing of
// the terminal (setting its modes now would stop the program with SIGTTOU). The line is not
// written where the terminal stops background writers (TOSTOP).
void wait_for_the_foreground() {
    if (in_the_foreground()) return;
    struct termios modes {};
    if (tcgetattr(1, &modes) == 0 && !(modes.c_lflag & TOSTOP)) {
        const char line[] =
            "\r\npcscreen: the screen is shown in this terminal once the program is "
            "in the foreground (fg)\r\n";
        pc::write_all(2, line, sizeof line - 1);
    }
    while (!in_the_foreground()) sleep_ms(100);
}

} // namespace

bool terminal_possible(std::string& why) {
    if (!isatty(0) || !isatty(1)) {
        why = "standard input and output are not a terminal";
        return false;
    }
    wait_for_the_foreground();
    return true;
}

bool start_terminal(const std::string& program, std::string& why) {
    modes_saved = tcgetattr(0, &saved_modes) == 0;
    pid_t pid = 0;
    int fd = -1;
    if (!presenter::spawn(program, "term", false, true, pid, fd)) {
        why = "the terminal's presenter could not be started";
        return false;
    }
    if (!presenter::read_ready(fd, presenter::ready_timeout_ms)) {
        close(fd);
        presenter::reap(pid);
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

} // namespace pc::monitor
