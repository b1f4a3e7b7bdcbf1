#include "tests/terminal/terminal_session.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace terminal_test {
namespace {

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

} // namespace

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> clean_environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        std::string name = v.substr(0, v.find('='));
        if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "TMUX" ||
            name == "TMUX_PANE" || name == "COLORTERM" || name.rfind("PCSCREEN", 0) == 0)
            continue;
        env.push_back(v);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

std::string run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                int& status, bool quiet) {
    int fds[2];
    status = -1;
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::vector<std::string> a = argv, e = env;
    std::vector<char*> ap = pointers(a), ep = pointers(e);
    pid_t pid = 0;
    int err = posix_spawnp(&pid, a[0].c_str(), &actions, nullptr, ap.data(), ep.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    if (err == 0) {
        char buf[4096];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0) out.append(buf, static_cast<std::size_t>(n));
        int st = 0;
        while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
        status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    close(fds[0]);
    return out;
}

Tmux::Tmux() : env_(clean_environment({"TERM=xterm-256color"})) {
    static std::atomic<int> count{0};
    socket_ = "veldranik-term-" + std::to_string(getpid()) + "-" + std::to_string(count++);
}

Tmux::~Tmux() {
    tmux({"kill-server"});
}

std::string Tmux::tmux(const std::vector<std::string>& args, int* status) {
    std::vector<std::string> argv = {"tmux", "-L", socket_, "-f", "/dev/null"};
    argv.insert(argv.end(), args.begin(), args.end());
    int st = 0;
    // The server that new-session starts keeps the descriptors it was given: not our pipe.
    std::string out = run(argv, env_, st, args[0] == "new-session");
    if (status) *status = st;
    return out;
}

bool Tmux::start(const std::string& name, int cols, int rows, const std::string& command) {
    int st = 0;
    tmux({"new-session", "-d", "-s", name, "-x", std::to_string(cols), "-y", std::to_string(rows),
          command},
         &st);
    // The window keeps its size whoever attaches; the pane stays when its program ends.
    tmux({"set-option", "-t", name, "window-size", "manual"});
    return st == 0;
}

std::vector<std::string> Tmux::screen(const std::string& name) {
    std::vector<std::string> rows;
    std::istringstream in(tmux({"capture-pane", "-p", "-t", name}));
    std::string line;
    while (std::getline(in, line)) rows.push_back(line);
    return rows;
}

std::string Tmux::screen_text(const std::string& name) {
    return tmux({"capture-pane", "-p", "-t", name});
}

void Tmux::keys(const std::string& name, const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"send-keys", "-t", name};
    args.insert(args.end(), keys.begin(), keys.end());
    tmux(args);
}

pid_t Tmux::pane_pid(const std::string& name) {
    return static_cast<pid_t>(
        std::atoi(tmux({"display-message", "-p", "-t", name, "#{pane_pid}"}).c_str()));
}

std::vector<pid_t> children(pid_t pid) {
    std::vector<pid_t> out;
    std::istringstream in(
        read_file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
    pid_t c;
    while (in >> c) out.push_back(c);
    return out;
}

std::string bin(const std::string& name) {
    return std::string(TERMINAL_TEST_BIN_DIR) + "/" + name;
}

std::string demo_dir() {
    return TERMINAL_TEST_DEMO_DIR;
}

} // namespace terminal_test
