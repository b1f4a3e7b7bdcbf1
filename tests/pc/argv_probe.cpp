// A program for the interpreter's tests. It records how it was started in the file named by
// PC_PROBE_OUT (first line "console=" and the PCSCREEN_CONSOLE value, then one argument a
// line) and writes on the console as its options ask:
//   --print TEXT    printf to standard output, then LF
//   --eprint TEXT   fprintf to standard error, then LF
//   --raw TEXT      write(2) straight to descriptor 1, then LF (bypasses stdio)
//   --wait MS       sleeps MS milliseconds
// With PC_PROBE_PID=FILE it writes its process number there first.
#include "pc/dos/console_stdio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    if (const char* pid_file = std::getenv("PC_PROBE_PID")) {
        if (FILE* f = std::fopen(pid_file, "w")) {
            std::fprintf(f, "%d\n", static_cast<int>(getpid()));
            std::fclose(f);
        }
    }
    pc::use_console_stdio();
    if (const char* out = std::getenv("PC_PROBE_OUT")) {
        if (FILE* f = std::fopen(out, "w")) {
            const char* console = std::getenv(pc::console_variable);
            std::fprintf(f, "console=%s\n", console ? console : "-");
            for (int i = 0; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
            std::fclose(f);
        }
    }
    for (int i = 1; i + 1 < argc; ++i) {
        const char* text = argv[i + 1];
        if (std::strcmp(argv[i], "--print") == 0) {
            std::printf("%s\n", text);
        } else if (std::strcmp(argv[i], "--eprint") == 0) {
            std::fprintf(stderr, "%s\n", text);
        } else if (std::strcmp(argv[i], "--wait") == 0) {
            usleep(static_cast<useconds_t>(std::atoi(text)) * 1000);
        } else if (std::strcmp(argv[i], "--raw") == 0) {
            if (write(1, text, std::strlen(text)) < 0 || write(1, "\n", 1) < 0) return 1;
        } else {
            continue;
        }
        ++i;
    }
    return 0;
}
