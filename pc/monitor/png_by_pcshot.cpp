#include "pc/monitor/observers.h"

#include "pc/shell/command.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace pc::monitor {

// The screen is read again from the adapter by the child: nothing has changed it in between,
// since this process is the one waiting for a key.
bool png_by_pcshot(const std::string& path, const AdapterFile&, std::string& error) {
    std::optional<std::string> program = command::program_path("pcshot");
    if (!program) {
        error = "no pcshot program";
        return false;
    }
    std::string file = path;
    char* argv[] = {program->data(), file.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int err = posix_spawn(&pid, program->c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        error = std::strerror(err);
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    error = "pcshot failed";
    return false;
}

} // namespace pc::monitor
