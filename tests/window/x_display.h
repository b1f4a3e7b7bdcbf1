// What the window's tests need around it: an X server of their own (Xvfb), programs run with
// its DISPLAY, their output read line by line.
#pragma once

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/run.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace window_test {

struct XServer {
    pid_t pid = -1;
    int out = -1;        // where it told its display number
    std::string display; // ":N"
    std::string log;     // the server's own messages
};

// True when Xvfb is installed.
bool have_xvfb();

// Starts Xvfb with one screen of width x height at 24 bits and waits until it takes
// connections; false when it does not come up.
bool start_x(XServer& x, int width, int height);
void stop_x(XServer& x);

// For a failure message: the display, whether its server still runs, what it said.
std::string describe(const XServer& x);

// Our environment without the variables of the display and the adapter, plus `extra`.
std::vector<std::string> environment(const std::vector<std::string>& extra);

using test_support::Child;
using test_support::read_line;
using test_support::wait_child;

// Starts a program with standard input from /dev/null and standard output to a pipe
// (standard error too when `with_errors`), in directory `dir` when it is not empty.
Child start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            bool with_errors = false, const std::string& dir = "");

// Runs a program to its end and gives its standard output; `status` gets its exit status.
std::string run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                int& status);

// The directory of the build's programs.
std::string bin_dir();

using test_support::alive;
using test_support::read_file;

// Polls `done` for up to timeout_ms.
template <class F> bool wait_for(F done, int timeout_ms) {
    return test_support::wait_until(done, timeout_ms);
}

} // namespace window_test
