// Programs a test starts: what they get (arguments, environment, directory, standard input,
// limits), their output captured, their end awaited with a timeout. One runner for every test
// folder, so that each only says what differs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace test_support {

struct Launch {
    std::vector<std::string> argv; // argv[0]: a path, or a name looked up on PATH
    std::vector<std::string> env;  // the whole environment ("NAME=value" each)
    std::string dir;               // its current directory ("": ours)
    // Standard input: these bytes in a file of their own (an empty file when ""), or, without
    // them, /dev/null; a descriptor given in `input_fd` goes before both (0: ours).
    std::optional<std::string> input;
    int input_fd = -1;
    // Standard output: captured, dropped, into `output_fd`, or ours.
    enum Output { captured, dropped, into_fd, kept_output } output = captured;
    int output_fd = -1; // with into_fd: standard output (and joined errors) go here
    // Standard error: ours, into its output, captured apart, dropped, or into `errors_fd`.
    enum Errors { kept, joined, apart, discarded, errors_into_fd } errors = kept;
    int errors_fd = -1;
    std::uint64_t address_space = 0; // a limit of its address space in bytes, when not 0
    std::uint64_t file_size = 0;     // a limit of the files it writes in bytes, when not 0
    bool own_group = false;          // a process group of its own, killed whole on a timeout
    bool own_session = false;        // a session of its own (its standard input's terminal its own)
};

struct Child {
    pid_t pid = -1;
    int out = -1;    // its standard output, when captured
    int err = -1;    // its standard error, when captured apart
    int status = -1; // its exit status (128 + signal when one ended it) once it has ended
    bool own_group = false;
};

// Starts the program; pid -1 when it could not be started.
Child start(const Launch& launch);

// One line of the child's output without its newline; false at its end or after timeout_ms.
bool read_line(Child& c, std::string& line, int timeout_ms);

// Waits for the child to end (timeout_ms < 0: however long it takes); gives its exit status,
// or -1 when it has not ended in time (again the same status for a child that has ended). Its
// descriptors are closed then.
int wait_child(Child& c, int timeout_ms);

struct Ran {
    int status = -1; // exit status, 128 + signal; -1 when it did not start or timed out
    bool timed_out = false;
    std::string out, err;
};

// Runs the program to its end, reading what it writes as it goes. After `timeout_ms` (0: no
// limit) it is killed (its group when it has one) and counted as timed out. What it leaves
// behind holding its output does not keep the run waiting.
Ran run(const Launch& launch, int timeout_ms = 0);

// A file of its own holding `bytes`, already removed, read from its start (closed when the
// test is done with it); -1 when none can be made.
int scratch_file(const std::string& bytes = "");

// Our environment without the variables whose "NAME=value" begins with one of `dropped`,
// with `set` ("NAME=value" each) in place of any of the same name (the last one of a name
// wins).
std::vector<std::string> environment(const std::vector<std::string>& dropped,
                                     const std::vector<std::string>& set = {});

} // namespace test_support
