// What every presenter does the same way: it sleeps on the adapter's change counter in a
// thread of its own, ends with the program that made the adapter, and tells the program that
// started it when it shows the screen. Both ends of that word live here: the presenter's
// (say_ready, say_given_back) and the starting program's (read_ready).
//
//   program                      presenter (pcscreen window|term|serve)
//     spawn, --ready-fd=3  ---->   claims the adapter's record, draws the first frame
//     read_ready()         <----   'R' (serve: 'R' ADDRESS '\n')
//     ...                          watch_changes -> redraws; owner ends -> ends
//     (term only)          <----   'D' once the terminal is given back
#pragma once

#include "pc/hardware/adapter.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/types.h>

namespace pc::presenter {

// A presenter's view of the change counter: `changed(context)` is called from the watching
// thread when the counter has moved, once until the presenter calls change_taken(). So one
// notice waits at a time however fast the program draws.
struct ChangeWatch {
    void (*changed)(void* context) = nullptr;
    void* context = nullptr;
    std::atomic<bool> pending{false};
};

// Starts the watching thread, which looks for changes after `seen` until the process ends.
// `watch` must live as long.
void watch_changes(ChangeWatch& watch, std::uint32_t seen);

// The presenter has taken the notice (popped its event, read its descriptor) and has yet to
// look at the adapter: a change after this is noticed again. Taken before the notice is
// consumed, a change in between would be consumed unnoticed and the watch would wait forever.
void change_taken(ChangeWatch& watch);

// The process that made the adapter, 0 when it was made by hand or that process is gone.
std::int32_t owner(const AdapterFile& a);

// A descriptor that becomes readable when `owner` ends (pc/host's process handle), or -1.
int owner_handle(std::int32_t owner);

// Starts a thread that calls `ended(context)` once `owner` has ended.
void watch_owner(std::int32_t owner, void (*ended)(void* context), void* context);

// One line of a presenter's log (PCSCREEN_WINDOW_LOG, PCSCREEN_TERMINAL_LOG,
// PCSCREEN_SERVE_LOG): `what` and the monotonic clock in nanoseconds, written out at once, so
// that a change can be timed to its redraw. Nothing when `log` is null.
void log_line(std::FILE* log, const std::string& what);

// The monotonic clock in nanoseconds, the one of the logs.
long long now_ns();

// The presenter shows the screen: 'R', then `detail` and a line end when there is one. The
// descriptor stays open.
void say_ready(int fd, const std::string& detail = {});

// The presenter gave its terminal back: 'D'. Async-signal-safe.
void say_given_back(int fd);

// The starting program's end.

// Long enough for a slow remote display or terminal, and for a window manager that maps its
// first window late (SDL waits for the map before the window reports ready: under openbox on
// a busy machine that once took more than 5 s); short enough that a dead display does not
// stall the program for long.
inline constexpr int ready_timeout_ms = 10000;

// Starts `PROGRAM VERB --ready-fd=3`; gives its pid and the read end of its status pipe.
// `own_session`: out of this program's session, so that Ctrl-C at its terminal does not end
// it; `keep_terminal`: the presenter gets this program's standard descriptors, else
// /dev/null (and standard error only when it is a terminal).
bool spawn(const std::string& program, const char* verb, bool own_session, bool keep_terminal,
           pid_t& pid, int& status_fd);

// Waits up to `timeout_ms` for 'R'; with `detail`, reads the rest of its line into it. False
// when the presenter ended or said nothing in time.
bool read_ready(int fd, int timeout_ms, std::string* detail = nullptr);

// Ends a presenter that did not come up, and reaps it.
void reap(pid_t pid);

// Reaps the presenter when it ends, so that it is not taken for alive as a zombie; nothing
// else in this program waits for it.
void reap_when_done(pid_t pid);

} // namespace pc::presenter
