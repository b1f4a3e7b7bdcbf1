// The viewer's fence. The build puts it before every translation unit of the viewer
// (-include in viewer/CMakeLists.txt). The viewer reads its picture through the C library's
// FILE functions, writes its messages to its output stream and reaches the screen through
// the machine's BGI, BIOS, DOS and video memory; whatever else would let it reach the host
// (raw descriptors, directories, processes, signals, the environment, sleeping, threads) does
// not compile here. Which pc/ headers it may include is checked by include_fence.cmake.
#pragma once

// The standard headers the viewer uses, first and unpoisoned: included again later, they add
// nothing (their guards), so their own use of these names does not trip the fence.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// The "instead" above each poison line is what the fence's launcher (tools/fence/fenced-compile)
// tells whoever reaches for one of its names.
// Files: read through FILE (and pread on its descriptor); nothing is opened any other way,
// removed, renamed or made. (read and write stay usable as names: the viewer's variables
// have them.)
// instead: std::fopen(path, "rb") and fread or pread
#pragma GCC poison open openat creat close pwrite lseek dup dup2 unlink fopen64 fdopen writev
// instead: std::fopen(path, "rb") and fread or pread
#pragma GCC poison opendir readdir closedir mmap munmap ioctl
// instead: nothing: the viewer changes no file, it only reads its picture
#pragma GCC poison remove rename mkdir rmdir chdir fchdir tmpfile freopen
// instead: std::fopen(path, "rb") to read; messages go to the output stream (v.out) through
// std::fprintf or std::fputs
#pragma GCC poison ifstream ofstream fstream filebuf cout cerr clog cin
// Processes, signals, the environment.
// instead: nothing: the command interpreter starts programs, the viewer starts none
#pragma GCC poison system popen pclose fork vfork execl execlp execle execv execvp execve execvpe
// instead: nothing: the command interpreter starts programs, the viewer starts none
#pragma GCC poison posix_spawn posix_spawnp syscall kill raise signal sigaction
// instead: the viewer's command line (its argv)
#pragma GCC poison getenv secure_getenv setenv unsetenv putenv environ __environ
// Time passing and threads.
// instead: the BIOS keyboard (pc/bios/keyboard.h), which waits for a key
#pragma GCC poison sleep usleep nanosleep clock_nanosleep sleep_for sleep_until
// instead: nothing: the viewer is one thread
#pragma GCC poison thread jthread pthread_create

// fopen only for reading: the mode must be the literal "r" or "rb". Any other mode calls a
// function that is not constexpr from a consteval one, which does not compile; the
// function's name is the message.
namespace viewer_fence {
void fopen_in_the_viewer_reads_only_use_mode_rb();
consteval const char* reading_mode(const char* mode) {
    if (mode[0] != 'r' || (mode[1] != '\0' && (mode[1] != 'b' || mode[2] != '\0')))
        fopen_in_the_viewer_reads_only_use_mode_rb();
    return mode;
}
} // namespace viewer_fence
#define fopen(path, mode) fopen(path, viewer_fence::reading_mode(mode))
