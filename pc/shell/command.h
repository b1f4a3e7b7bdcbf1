// The command interpreter's library side: how a program runs a command line, and how the
// `command` program finds what to start. No host shell is ever involved: the line is split
// at blanks and tabs and every other character is literal.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc::command {

inline constexpr std::size_t max_line = 124;

enum class RunError {
    none,
    too_long,       // more than 124 characters
    no_interpreter, // COMSPEC names nothing that can be started, or no `command` is found
    no_memory,      // the system refused to start a process for lack of memory
};

// Registers what runs with every command line run_command is about to run (the journal logs it).
void on_command(void (*fn)(std::string_view line));

// Registers what runs once the interpreter of a command line has ended (the monitor looks at
// the picture the command left).
void on_command_done(void (*fn)(std::string_view line));

// Runs the interpreter ("/C" and the line), waits for it to end and ignores its exit code.
// The command-line observer sees the line first. The BIOS cursor is the caller's to hand over.
RunError run_command(std::string_view line);

// The words of a command line, split at blanks and tabs.
std::vector<std::string> split_words(std::string_view line);

// A program named `name` (matched case-insensitively, ".EXE" or ".COM" optional) in `dir`,
// else along PATH; an executable regular file.
std::optional<std::string> find_program(std::string_view name, const std::string& dir);

// The same, looked for in each of `dirs` in turn before PATH.
std::optional<std::string> find_program(std::string_view name,
                                        const std::vector<std::string>& dirs);

// The directory of the running executable.
std::string own_directory();

// Where the machine's programs lie, in the order they are looked in: the running executable's
// directory, then the other of the installation's two (the programs a user starts, on PATH, and
// the private one of the programs only the machine starts), where it exists.
std::vector<std::string> program_directories();

// A program of the machine: in program_directories(), then along PATH.
std::optional<std::string> program_path(std::string_view name);

} // namespace pc::command
