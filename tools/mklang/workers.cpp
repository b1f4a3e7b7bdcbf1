/*
 * Runs numbered jobs in forked processes that share one block of memory, or in the calling process
 * when one worker is enough. The parent maps the block, forks, and then only polls: the workers
 * draw job numbers from a shared counter and mark there what they finish. A failure raises a
 * shared flag that stops the others before their next job, while its message goes to the parent
 * through a pipe. The parent collects every child it started before it reads that pipe and unmaps
 * the block.
 */
#include "tools/mklang/workers.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace mklang {

int default_workers() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    // Reached when the affinity mask cannot be read; sysconf gives -1 when it does not know, which
    // becomes 1.
    return static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

namespace {

// Set in a worker just after the fork, in that process's own copy, so the parent's stays 0.
int this_worker = 0;

} // namespace

int worker_number() {
    return this_worker;
}

namespace {

using Clock = std::chrono::steady_clock;

// Shared by the workers: in memory mapped before they split off.
struct Board {
    std::atomic<long> next;
    std::atomic<int> count;
    std::atomic<int> failed;
    std::atomic<long long> nanoseconds[4];
    char done[1]; // one a job
};

bool work(Board& board, std::size_t jobs,
          const std::function<bool(std::size_t, std::string&)>& do_job,
          const std::function<int(std::size_t)>& kind_of, std::string& error) {
    // Looked at between jobs only: a job under way is finished. A worker that stops for another's
    // failure returns true, so that only the failing one reports an error.
    while (!board.failed.load()) {
        // The atomic add gives each number out once, whichever workers ask together. The counter
        // runs past `jobs`, as each worker learns from a number too high that none are left.
        long i = board.next.fetch_add(1);
        if (i < 0 || static_cast<std::size_t>(i) >= jobs) return true;
        const auto index = static_cast<std::size_t>(i);
        Clock::time_point start = Clock::now();
        if (!do_job(index, error)) {
            board.failed.store(1);
            return false;
        }
        // The mask keeps the index within the four clocks: kind 5 would count towards clock 1.
        // Workers add up their times, so a total can exceed the time that passed.
        board.nanoseconds[kind_of(index) & 3] +=
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
        board.done[index] = 1;
        board.count.fetch_add(1);
    }
    return true;
}

void report(const Board& board, std::size_t jobs, JobsDone& state,
            const std::function<void(const JobsDone&)>& progress) {
    state.done.assign(board.done, board.done + jobs);
    state.count = board.count.load();
    if (progress) progress(state);
}

} // namespace

bool run_jobs(std::size_t jobs, int workers,
              const std::function<bool(std::size_t, std::string&)>& do_job,
              const std::function<int(std::size_t)>& kind_of,
              const std::function<void(const JobsDone&)>& progress, double seconds[4],
              std::string& error) {
    // The extra bytes let `done` run on past the end of the struct, one byte a job; a fresh
    // anonymous mapping is all zeros, so no job starts as done.
    const std::size_t size = sizeof(Board) + jobs;
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        error = std::string("cannot share the list of jobs: ") + std::strerror(errno);
        return false;
    }
    Board& board = *new (memory) Board{};
    JobsDone state;
    bool ok = true;
    // No more workers than jobs. With no jobs this is 0, which takes the branch without processes
    // and succeeds.
    workers = static_cast<int>(
        std::min<std::size_t>(static_cast<std::size_t>(std::max(1, workers)), jobs));

    if (workers <= 1) {
        // Here, without a second process: a rebuild of a phrase or two starts nothing.
        for (std::size_t i = 0; ok && i < jobs; ++i) {
            Clock::time_point start = Clock::now();
            ok = do_job(i, error);
            board.nanoseconds[kind_of(i) & 3] +=
                std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
            board.done[i] = ok;
            board.count += ok;
            if (i % 8 == 7) report(board, jobs, state, progress);
        }
    } else {
        // An error travels back through a pipe; one message is well under what a pipe
        // takes in one write.
        int pipe_fds[2];
        if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
            munmap(memory, size);
            error = std::string("cannot start the workers: ") + std::strerror(errno);
            return false;
        }
        // Text still in stdio's buffers would be copied into each child, which could print it a
        // second time.
        std::fflush(nullptr);
        const pid_t parent = getpid();
        std::vector<pid_t> children;
        for (int w = 0; w < workers; ++w) {
            pid_t pid = fork();
            if (pid == 0) {
                // The parent may have died before this call took effect, and then no signal would
                // come; the check of getppid closes that gap.
                prctl(PR_SET_PDEATHSIG, SIGTERM);
                if (getppid() != parent) _exit(1);
                this_worker = w;
                close(pipe_fds[0]);
                std::string message;
                bool good = work(board, jobs, do_job, kind_of, message);
                if (!good) {
                    message = message.substr(0, 4000);
                    ssize_t written = write(pipe_fds[1], message.data(), message.size());
                    (void)written;
                }
                _exit(good ? 0 : 1);
            }
            if (pid < 0) {
                board.failed.store(1);
                error = std::string("cannot start a worker: ") + std::strerror(errno);
                ok = false;
                break;
            }
            children.push_back(pid);
        }
        // With the parent's write end closed too, the read below ends at once, instead of waiting
        // for ever, when a worker died without a message.
        close(pipe_fds[1]);
        std::vector<pid_t> running = children;
        while (!running.empty()) {
            for (std::size_t k = 0; k < running.size();) {
                int status = 0;
                // Does not wait, so that progress can be reported between rounds while workers are
                // still busy.
                pid_t pid = waitpid(running[k], &status, WNOHANG);
                if (pid == 0 || (pid < 0 && errno == EINTR)) {
                    ++k;
                    continue;
                }
                // A worker killed by a signal cannot raise the flag itself, so it is raised for it
                // here.
                if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                    board.failed.store(1);
                    ok = false;
                }
                running.erase(running.begin() + static_cast<long>(k));
            }
            if (running.empty()) break;
            report(board, jobs, state, progress);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!ok && error.empty()) {
            char text[4096];
            ssize_t n = read(pipe_fds[0], text, sizeof text);
            error = n > 0 ? std::string(text, static_cast<std::size_t>(n))
                          : "a worker stopped without saying why";
        }
        close(pipe_fds[0]);
    }
    report(board, jobs, state, progress);
    for (int k = 0; k < 4; ++k) seconds[k] = static_cast<double>(board.nanoseconds[k].load()) / 1e9;
    ok = ok && board.count.load() == static_cast<int>(jobs);
    board.~Board();
    munmap(memory, size);
    return ok;
}

} // namespace mklang
