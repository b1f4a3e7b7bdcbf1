// Starting another program of the machine and waiting for it, as DOS's EXEC did: the caller
// goes on once the program has ended.
#pragma once

#include <string_view>

namespace pc {

// Runs `path` with `argv` (null-terminated, argv[0] first) and the environment `envp`
// (null-terminated; nullptr: this process's own) and waits for it to end. Gives 0 and the
// exit status in `status` (128 + the signal for a program a signal ended), or the errno of a
// start that failed (ENOMEM or EAGAIN when there was no memory for it).
int run_program(const char* path, char* const argv[], char* const envp[], int& status);

// The same, for a program whose standard output and error come back to this process: each
// piece it writes is handed to `output` as it comes. Ctrl-C and Ctrl-\ end the program, not
// this process, while it runs; however this process ends meanwhile, it waits for the program
// first.
int run_program_with_output(const char* path, char* const argv[], char* const envp[],
                            void (*output)(std::string_view), int& status);

} // namespace pc
