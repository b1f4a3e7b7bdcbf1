// What the terminal's tests need around `pcscreen term`: tmux servers of their own (a
// terminal as a user over ssh has one: no display server), programs run to their end, and a
// scratch directory.
#pragma once

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/run.h"
#include "tests/support/scratch_dir.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace terminal_test {

using test_support::ScratchDir;

using test_support::exists;
using test_support::read_file;

// Our environment without the display, the adapter and tmux, plus `extra`.
std::vector<std::string> clean_environment(const std::vector<std::string>& extra = {});

// Runs a program to its end; gives its standard output (`quiet`: none, it goes to
// /dev/null); `status` its exit status.
std::string run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                int& status, bool quiet = false);

// A tmux server of its own (its own socket), killed at the end.
class Tmux {
  public:
    Tmux();
    ~Tmux();
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;
    // A detached session `name` of cols x rows running `command` (through sh).
    bool start(const std::string& name, int cols, int rows, const std::string& command);
    // Runs tmux with these arguments; gives its output.
    std::string tmux(const std::vector<std::string>& args, int* status = nullptr);
    // The text of the session's pane, one line a row.
    std::vector<std::string> screen(const std::string& name);
    std::string screen_text(const std::string& name);
    void keys(const std::string& name, const std::vector<std::string>& keys);
    // The process the pane runs.
    pid_t pane_pid(const std::string& name);

  private:
    std::string socket_;
    std::vector<std::string> env_;
};

// The children of a process.
std::vector<pid_t> children(pid_t pid);
using test_support::alive;

// Polls `done` for up to timeout_ms.
template <class F> bool wait_for(F done, int timeout_ms) {
    return test_support::wait_until(done, timeout_ms);
}

// The build's programs and the bundled language sets.
std::string bin(const std::string& name);
std::string demo_dir();

} // namespace terminal_test
