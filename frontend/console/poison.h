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

// Console and stream output and input.
#pragma GCC poison printf fprintf sprintf snprintf vprintf vfprintf vsprintf vsnprintf dprintf
#pragma GCC poison puts fputs putchar putc fputc putwchar perror
#pragma GCC poison getchar getc fgetc fgets gets getline getwchar scanf fscanf sscanf
#pragma GCC poison cout cerr clog cin wcout wcerr wclog wcin
// Files and directories.
#pragma GCC poison fopen freopen fdopen fclose fread fwrite fseek ftell rewind fflush tmpfile
#pragma GCC poison ifstream ofstream fstream filebuf
#pragma GCC poison open openat creat close read write pread pwrite lseek dup dup2 unlink
#pragma GCC poison opendir readdir closedir stat fstat lstat isatty ioctl mmap munmap
#pragma GCC poison remove rename mkdir rmdir chdir fchdir
// Processes, signals, the environment and the end of the program.
#pragma GCC poison exit _exit _Exit quick_exit abort atexit at_quick_exit
#pragma GCC poison system popen pclose fork vfork execl execlp execle execv execvp execve
#pragma GCC poison posix_spawn posix_spawnp syscall kill raise signal sigaction
#pragma GCC poison getenv secure_getenv setenv unsetenv putenv
// Time passing and threads: the front end waits only for keys.
#pragma GCC poison sleep usleep nanosleep clock_nanosleep sleep_for sleep_until
#pragma GCC poison thread jthread pthread_create
