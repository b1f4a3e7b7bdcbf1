// The front end under fire: one run of veldranik presents phrase after phrase while the
// viewer, SAY, the interpreter and the window are killed (SIGKILL) at random moments. The
// front end goes on each time (or ends cleanly), never hangs, leaves no adapter and no child
// behind, and its memory stays flat.
//   VELDRANIK_SOAK_SECONDS        how long (default 60 under CI, else 15)
//   VELDRANIK_SOAK_PRESENTATIONS  stop after this many presentations instead
//   VELDRANIK_SOAK_SEED           the seed of the random kills (printed by every run)
#include "tests/e2e/fixtures.h"
#include "tests/e2e/harness.h"
#include "tests/window/x_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

long env_number(const char* name, long otherwise) {
    const char* v = std::getenv(name);
    return v && *v ? std::atol(v) : otherwise;
}

struct Proc {
    pid_t pid;
    pid_t parent;
    std::string name;
};

std::vector<Proc> processes() {
    std::vector<Proc> all;
    DIR* d = opendir("/proc");
    if (!d) return all;
    while (dirent* e = readdir(d)) {
        pid_t pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        // Read with read(2): the process may be gone at any moment.
        int fd = open(("/proc/" + std::string(e->d_name) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char buf[512];
        ssize_t n = read(fd, buf, sizeof buf - 1);
        close(fd);
        if (n <= 0) continue;
        std::string stat(buf, static_cast<std::size_t>(n));
        auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (state == 'Z') continue;
        all.push_back({pid, parent, stat.substr(open + 1, close - open - 1)});
    }
    closedir(d);
    return all;
}

// The processes below `root`, by name.
std::vector<Proc> descendants(pid_t root) {
    std::vector<Proc> all = processes(), found;
    std::vector<pid_t> frontier{root};
    while (!frontier.empty()) {
        pid_t p = frontier.back();
        frontier.pop_back();
        for (const Proc& q : all)
            if (q.parent == p) {
                found.push_back(q);
                frontier.push_back(q.pid);
            }
    }
    return found;
}

// Processes whose current directory lies in `dir`: what the run left running.
std::vector<std::string> running_in(const std::string& dir) {
    std::vector<std::string> left;
    for (const Proc& p : processes()) {
        std::error_code ec;
        fs::path cwd = fs::read_symlink("/proc/" + std::to_string(p.pid) + "/cwd", ec);
        if (!ec && cwd.string().rfind(dir, 0) == 0)
            left.push_back(p.name + " " + std::to_string(p.pid));
    }
    return left;
}

long rss_kb(pid_t pid) {
    int fd = open(("/proc/" + std::to_string(pid) + "/status").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) return -1;
    std::string status(buf, static_cast<std::size_t>(n));
    auto at = status.find("VmRSS:");
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6);
}

TEST(Soak, PresentationsGoOnWhileTheirProgramsAreKilled) {
    const long seconds = env_number("VELDRANIK_SOAK_SECONDS", std::getenv("CI") ? 60 : 15);
    const long wanted = env_number("VELDRANIK_SOAK_PRESENTATIONS", 0);
    Scratch scratch;
    write_base(scratch, numbered_phrases(5));
    write_language(scratch, "JAP", 1, 5);
    const std::string tmp = scratch.root() + "/tmp";
    fs::create_directory(tmp);

    // A window too, when an X server can be had: it is one of the programs killed.
    window_test::XServer x;
    const bool with_window = window_test::have_xvfb() && window_test::start_x(x, 800, 600);
    std::vector<std::string> env =
        window_test::environment({"TMPDIR=" + tmp, "SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR="});
    std::erase_if(env, [](const std::string& e) { return e.rfind("COMSPEC=", 0) == 0; });
    if (with_window)
        env.push_back("DISPLAY=" + x.display);
    else
        env.push_back("PCSCREEN_WINDOW=none");
    int keys[2];
    ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
    const std::string err_path = scratch.root() + "/stderr";
    const int errors = open(err_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(errors, 0) << err_path;
    test_support::Launch front_end;
    front_end.argv = {bin_path("veldranik")};
    front_end.env = env;
    front_end.dir = scratch.work();
    front_end.input_fd = keys[0];
    front_end.output = test_support::Launch::dropped;
    front_end.errors = test_support::Launch::errors_into_fd;
    front_end.errors_fd = errors;
    const pid_t front = test_support::start(front_end).pid;
    close(errors);
    ASSERT_GT(front, 0);
    close(keys[0]);

    // The seed is printed first, so that a run that failed can be drawn again.
    const auto seed = static_cast<std::mt19937::result_type>(
        env_number("VELDRANIK_SOAK_SEED", static_cast<long>(std::random_device{}())));
    std::cout << "soak: seed " << seed << " (VELDRANIK_SOAK_SEED=" << seed << " draws it again)"
              << std::endl;
    std::mt19937 random(seed);
    // Memory is sampled after this many presentations and again at the end.
    const long sample_at = wanted > 0 ? std::clamp(wanted / 2, 1L, 50L) : 50;
    const char* victims[] = {"ridireri", "SAY", "command", "pcscreen"};
    long presentations = 0, killed[4] = {}, rss_start = -1, rss_end = -1;
    int status = -1;
    bool ended = false, hung = false;
    const auto start = Clock::now();
    auto last_progress = start, next_kill = start;
    int target = 0;
    // The start-up (notices, device 2, map), then next and prior phrase by turns.
    std::string queued = "  2 ";
    for (;;) {
        const auto now = Clock::now();
        if (waitpid(front, &status, WNOHANG) == front) {
            ended = true;
            break;
        }
        bool done =
            wanted > 0 ? presentations >= wanted : now - start >= std::chrono::seconds(seconds);
        if (done) break;
        int unread = 0;
        ioctl(keys[1], FIONREAD, &unread);
        if (unread == 0) {
            // The front end took the last key: one more presentation is under way.
            if (queued.empty()) {
                queued = presentations % 2 ? "4" : "6";
                ++presentations;
                if (presentations == sample_at) rss_start = rss_kb(front);
            }
            if (write(keys[1], queued.data(), 1) == 1) queued.erase(0, 1);
            last_progress = now;
        } else if (now - last_progress > std::chrono::seconds(20)) {
            hung = true;
            break;
        }
        if (now >= next_kill) {
            // A kind of program drawn at random, killed as soon as one runs (the viewer runs
            // for milliseconds only); after half a second without one, another kind.
            bool struck = false;
            for (const Proc& p : descendants(front))
                if (p.name == victims[target]) {
                    kill(p.pid, SIGKILL);
                    ++killed[target];
                    struck = true;
                    break;
                }
            if (struck || now - next_kill > std::chrono::milliseconds(500)) {
                target = static_cast<int>(random() % 4);
                next_kill = now + std::chrono::milliseconds(1 + random() % 100);
            }
        }
        usleep(200);
    }
    if (!ended) {
        rss_end = rss_kb(front);
        close(keys[1]); // the end of the keys ends the front end
        for (int i = 0; i < 1000 && !ended; ++i) {
            if (waitpid(front, &status, WNOHANG) == front)
                ended = true;
            else
                usleep(10000);
        }
        if (!ended) {
            hung = true;
            kill(front, SIGKILL);
            waitpid(front, &status, 0);
        }
    } else {
        close(keys[1]);
    }
    if (with_window) window_test::stop_x(x);

    std::ostringstream what;
    what << "seed " << seed << ": " << presentations << " presentations in "
         << std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count()
         << " s; killed: " << killed[0] << " viewers, " << killed[1] << " SAY, " << killed[2]
         << " interpreters, " << killed[3] << " windows"
         << (with_window ? "" : " (no X server: no window)") << "; RSS " << rss_start << " -> "
         << rss_end << " kB";
    std::cout << "soak: " << what.str() << "\n";
    EXPECT_FALSE(hung) << "the front end hung: " << what.str();
    ASSERT_TRUE(WIFEXITED(status))
        << "the front end was ended by signal " << WTERMSIG(status) << ": " << what.str();
    EXPECT_EQ(WEXITSTATUS(status), 0) << what.str();
    if (wanted > 0) {
        EXPECT_GE(presentations, wanted) << what.str();
    }
    // Memory flat: what the first presentations grew to, not more than a little later. A run
    // that could not sample both fails, saying why, rather than dropping the check.
    if (rss_start > 0 && rss_end > 0)
        EXPECT_LT(rss_end - rss_start, 1024) << what.str();
    else
        ADD_FAILURE() << "the memory was not compared (" << sample_at
                      << " presentations were wanted before the first sample, and the front end "
                      << (ended ? "had ended before the last" : "ran to the end")
                      << "): " << what.str();
    // Nothing left behind: the adapter is removed and no program of the run still runs.
    std::vector<std::string> left;
    for (int i = 0; i < 300; ++i) {
        left.clear();
        for (const auto& e : fs::directory_iterator(tmp)) left.push_back(e.path().string());
        for (const std::string& p : running_in(scratch.root())) left.push_back(p);
        if (left.empty()) break;
        usleep(10000);
    }
    for (const std::string& l : left) ADD_FAILURE() << "left behind: " << l;
}

} // namespace
} // namespace e2e
