// The front end's fence. The build puts it before every translation unit of the front end's
// own parts (-include, through the frontend_fence target in frontend/CMakeLists.txt), so
// nobody has to remember it: the C and C++ library's file, console, process, signal,
// environment, sleep and thread functions no longer compile there, and the front end reaches
// the machine only through the Console. The Console library itself is built without it.
#pragma once

// The standard headers the parts use, first and unpoisoned: included again later, they add
// nothing (their guards), so their own use of these names does not trip the fence.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The "instead" above each poison line is what the fence's launcher (tools/fence/fenced-compile)
// tells whoever reaches for one of its names.
// Console and stream output and input.
// instead: print_line or print_inline (console.h)
#pragma GCC poison printf fprintf sprintf snprintf vprintf vfprintf vsprintf vsnprintf dprintf
// instead: print_line or print_inline (console.h)
#pragma GCC poison __builtin_printf __builtin_puts __builtin_fprintf
// instead: print_line or print_inline (console.h)
#pragma GCC poison puts fputs putchar putc fputc putwchar perror
// instead: read_key, input_text or input_number (console.h)
#pragma GCC poison getchar getc fgetc fgets gets getline getwchar scanf fscanf sscanf
// instead: print_line, read_key or input_text (console.h)
#pragma GCC poison cout cerr clog cin wcout wcerr wclog wcin
// Files and directories.
// instead: open_record_file, get_record and close_all_files (console.h)
#pragma GCC poison fopen fopen64 freopen fdopen fclose fread fwrite fseek ftell rewind fflush      \
    tmpfile
// instead: open_record_file, get_record and close_all_files (console.h)
#pragma GCC poison ifstream ofstream fstream filebuf
// instead: open_record_file and get_record (console.h)
#pragma GCC poison open openat creat close read write writev readv pread pwrite lseek dup dup2     \
    unlink
// instead: list_files (console.h)
#pragma GCC poison opendir readdir closedir stat fstat lstat isatty ioctl mmap munmap
// instead: run_command (console.h), through the command interpreter
#pragma GCC poison remove rename mkdir rmdir chdir fchdir
// Processes, signals, the environment and the end of the program.
// instead: return from the front end's main loop
#pragma GCC poison exit _exit _Exit quick_exit abort atexit at_quick_exit
// instead: run_command (console.h)
#pragma GCC poison system popen pclose fork vfork execl execlp execle execv execvp execve execvpe
// instead: run_command (console.h)
#pragma GCC poison posix_spawn posix_spawnp syscall kill raise signal sigaction
// instead: the command line and settings the Console was started with (start_console)
#pragma GCC poison getenv secure_getenv setenv unsetenv putenv environ __environ
// Time passing and threads: the front end waits only for keys.
// instead: read_key (console.h), which waits for a key
#pragma GCC poison sleep usleep nanosleep clock_nanosleep sleep_for sleep_until
// instead: one loop over read_key (console.h)
#pragma GCC poison thread jthread pthread_create
