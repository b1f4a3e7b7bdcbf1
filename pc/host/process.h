// Other processes of the machine, as seen from this one: whether one is alive, and a way to
// sleep until it ends.
#pragma once

#include <sys/types.h>

namespace pc {

// True while process `pid` runs. One that has ended but was not yet reaped (a zombie) is not
// alive, nor is a number <= 0. Async-signal-safe.
bool process_alive(pid_t pid);

// A descriptor that becomes readable (poll POLLIN) when `pid` ends: a pidfd, or -1 when the
// process is gone already or the kernel has no pidfd_open. Async-signal-safe.
int process_handle(pid_t pid);

// Sleeps until `pid` ends or `timeout_ms` passes (-1: no limit); true when it has ended.
bool wait_process_end(pid_t pid, int timeout_ms);

// Has the kernel send this process SIGTERM when the process that started it ends, however
// that ends (SIGKILL included); a parent that is already gone ends it now. For the programs
// that only the machine starts, which have no use once their caller is gone.
void end_with_parent();

} // namespace pc
