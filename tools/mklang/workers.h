// Jobs spread over worker processes. Processes rather than threads: espeak-ng keeps one
// speech engine a process, and each worker gets its own Pango and Cairo as well, so nothing
// is shared but the list of jobs, a counter of the next one and the cache they write into.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace mklang {

// How many workers to use when not told: one for each core the process may run on.
int default_workers();

// The worker this process is, from 0: 0 also where the jobs run without workers.
int worker_number();

struct JobsDone {
    std::vector<char> done; // done[i] != 0 once job i is made
    int count = 0;
};

// Runs do_job(i) for every i below `jobs`, over `workers` processes (or in this one, for a
// single worker or a single job), each worker taking the next job not yet taken; kind_of(i)
// says which of four clocks job i counts towards. `progress` is called in this process now
// and then and once at the end. On the first failure the workers stop and the error of the
// failed job is given.
bool run_jobs(std::size_t jobs, int workers,
              const std::function<bool(std::size_t, std::string&)>& do_job,
              const std::function<int(std::size_t)>& kind_of,
              const std::function<void(const JobsDone&)>& progress, double seconds[4],
              std::string& error);

} // namespace mklang
