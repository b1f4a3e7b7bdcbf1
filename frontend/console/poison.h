// Included last by the front end's own source files: the C and C++ library's file, console,
// process and exit functions no longer compile there, so the front end reaches the machine
// only through the Console. The Console itself does not include this.
#pragma once

// Console and stream output and input.
#pragma GCC poison printf fprintf sprintf snprintf vprintf vfprintf vsprintf vsnprintf dprintf
#pragma GCC poison puts fputs putchar putc fputc putwchar perror
#pragma GCC poison getchar getc fgetc fgets gets getline getwchar scanf fscanf sscanf
#pragma GCC poison cout cerr clog cin wcout wcerr wclog wcin
// Files.
#pragma GCC poison fopen freopen fdopen fclose fread fwrite fseek ftell rewind fflush tmpfile
#pragma GCC poison ifstream ofstream fstream filebuf
#pragma GCC poison open openat creat close read write pread pwrite lseek dup dup2 unlink
#pragma GCC poison opendir readdir closedir stat fstat lstat isatty ioctl
// Processes and the end of the program.
#pragma GCC poison exit _exit _Exit quick_exit abort atexit at_quick_exit
#pragma GCC poison system popen pclose fork vfork execl execlp execle execv execvp execve
#pragma GCC poison posix_spawn posix_spawnp
