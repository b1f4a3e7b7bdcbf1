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
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Files: read through FILE (and pread on its descriptor); nothing is opened any other way,
// removed, renamed or made. (read and write stay usable as names: the viewer's variables
// have them.)
#pragma GCC poison open openat creat close pwrite lseek dup dup2 unlink
#pragma GCC poison opendir readdir closedir mmap munmap ioctl
#pragma GCC poison remove rename mkdir rmdir chdir fchdir tmpfile freopen
#pragma GCC poison ifstream ofstream fstream filebuf cout cerr clog cin
// Processes, signals, the environment.
#pragma GCC poison system popen pclose fork vfork execl execlp execle execv execvp execve
#pragma GCC poison posix_spawn posix_spawnp syscall kill raise signal sigaction
#pragma GCC poison getenv secure_getenv setenv unsetenv putenv
// Time passing and threads.
#pragma GCC poison sleep usleep nanosleep clock_nanosleep sleep_for sleep_until
#pragma GCC poison thread jthread pthread_create
