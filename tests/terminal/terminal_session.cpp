/*
 * Drives a real tmux server from the tests by running one short tmux command per request.
 * Everything goes through `Tmux::tmux`, which puts the object's own socket before the arguments
 * and hands them to `run`. `start` has to come first, since the other calls name the session it
 * creates.
 */
#include "tests/terminal/terminal_session.h"

#include <atomic>
#include <cstdlib>
#include <sstream>
#include <unistd.h>

namespace terminal_test {

std::vector<std::string> clean_environment(const std::vector<std::string>& extra) {
    return test_support::environment(
        {"DISPLAY=", "WAYLAND_DISPLAY=", "TMUX=", "TMUX_PANE=", "COLORTERM=", "PCSCREEN"}, extra);
}

std::string run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                int& status, bool quiet) {
    test_support::Launch l;
    l.argv = argv;
    l.env = env;
    if (quiet) l.output = test_support::Launch::dropped;
    test_support::Ran r = test_support::run(l);
    status = r.status;
    return r.out;
}

Tmux::Tmux() : env_(clean_environment({"TERM=xterm-256color"})) {
    static std::atomic<int> count{0};
    // The pid separates test processes running at once and the counter separates objects within
    // one, as in 4321-0 then 4321-1, so no two share a server.
    socket_ = "veldranik-term-" + std::to_string(getpid()) + "-" + std::to_string(count++);
}

Tmux::~Tmux() {
    tmux({"kill-server"});
}

std::string Tmux::tmux(const std::vector<std::string>& args, int* status) {
    // With /dev/null as configuration, a developer's own tmux settings cannot change the results.
    // `args` must not be empty, because its first element is read below.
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
    // Only new-session decides the result; a failed set-option goes unreported.
    return st == 0;
}

std::vector<std::string> Tmux::screen(const std::string& name) {
    std::vector<std::string> rows;
    // Blank rows come back as empty strings, so the vector's size is the pane's height.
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
    // Output that is not a number gives 0.
    return static_cast<pid_t>(
        std::atoi(tmux({"display-message", "-p", "-t", name, "#{pane_pid}"}).c_str()));
}

std::vector<pid_t> children(pid_t pid) {
    std::vector<pid_t> out;
    // Linux lists children per thread, so this finds only those forked by the main thread.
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
