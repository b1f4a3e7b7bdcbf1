#include "pc/monitor/presenter_start.h"

#include "pc/monitor/presenter.h"
#include "pc/monitor/terminal_owner.h"
#include "pc/shell/command.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace pc::monitor {
namespace {

bool set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// The window.

bool window_possible(std::string& why) {
    if (set("DISPLAY") || set("WAYLAND_DISPLAY")) return true;
    why = "no display server for the window (DISPLAY and WAYLAND_DISPLAY are unset)";
    return false;
}

// A presenter in a session of its own, without this program's terminal or pipes (a caller
// that reads this program's output to its end must not wait for it too); reaped when it
// ends. `not_started`, `not_shown`: what `why` says when it failed.
bool start_apart(const std::string& program, const char* verb, std::string* detail,
                 const char* not_started, const char* not_shown, std::string& why) {
    pid_t pid = 0;
    int fd = -1;
    if (!presenter::spawn(program, verb, true, false, pid, fd)) {
        why = not_started;
        return false;
    }
    bool ready = presenter::read_ready(fd, presenter::ready_timeout_ms, detail);
    close(fd);
    if (!ready) {
        presenter::reap(pid);
        why = not_shown;
        return false;
    }
    presenter::reap_when_done(pid);
    return true;
}

bool start_window(const std::string& program, std::string& why) {
    return start_apart(program, "window", nullptr, "the window could not be started",
                       "the window could not be opened", why);
}

// The browser: `pcscreen serve` says "R" and the page's address on a line when it listens;
// the address goes to standard error once, before the program's first screen.

bool browser_possible(std::string&) {
    return true;
}

bool start_browser(const std::string& program, std::string& why) {
    std::string address;
    if (!start_apart(program, "serve", &address, "the web page's server could not be started",
                     "the web page could not be served", why))
        return false;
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
