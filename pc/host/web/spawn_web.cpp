// Starting a program in the browser: the machine's script makes a fresh instance of the
// program's module (its own memory, so its own fresh state), hands it the adapter, the files
// and the current directory, runs its main and gives the adapter back when it ends. This
// program's stack waits meanwhile, saved by Asyncify, as DOS's EXEC waited.
#include "pc/host/spawn.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

extern char** environ;

namespace {

EM_ASYNC_JS(int, machine_run, (const char* path, char* const* argv, char* const* envp, int* status),
            { return await Module.machine.run(Module, path, argv, envp, status); });

} // namespace

namespace pc {

int run_program(const char* path, char* const argv[], char* const envp[], int& status) {
    status = 0;
    return machine_run(path, argv, envp ? envp : environ, &status);
}

// A program under the interpreter writes on the PC console itself (the environment says so,
// see use_console_stdio), so there is no output to hand over: nothing else may draw while it
// runs, the adapter being its own until it ends.
int run_program_with_output(const char* path, char* const argv[], char* const envp[],
                            void (*)(std::string_view), int& status) {
    return run_program(path, argv, envp, status);
}

} // namespace pc
