#include "tests/viewer/program.h"

#include "pc/bgi/bgi.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vtest {
namespace {

std::string read_all(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

} // namespace

Ran run_program(const std::string& program, const std::vector<std::string>& args,
                const std::string& dir, const std::vector<std::string>& env,
                const std::string& input, std::uint64_t address_space, bool with_errors) {
    const std::string exe = std::string(VIEWER_BIN_DIR) + "/" + program;
    char in_path[] = "/tmp/viewer-in-XXXXXX";
    char out_path[] = "/tmp/viewer-out-XXXXXX";
    const int in_fd = mkstemp(in_path);
    const int out_fd = mkstemp(out_path);
    if (in_fd < 0 || out_fd < 0) throw std::runtime_error("no temporary files");
    if (!input.empty() &&
        ::write(in_fd, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        throw std::runtime_error("cannot write the input");
    lseek(in_fd, 0, SEEK_SET);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in_fd, 0);
        dup2(out_fd, 1);
        if (with_errors) dup2(out_fd, 2);
        if (chdir(dir.c_str()) != 0) _exit(125);
        setenv("PCSCREEN_WINDOW", "none", 1);
        unsetenv("PCSCREEN_CONSOLE");
        unsetenv("PCSCREEN_JOURNAL");
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        if (address_space != 0) {
            const rlimit limit{address_space, address_space};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        }
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    close(in_fd);
    close(out_fd);
    Ran r;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.out = read_all(out_path);
    std::remove(in_path);
    std::remove(out_path);
    return r;
}

Scratch::Scratch(const char* card, bool driver_files) {
    char templ[] = "/tmp/viewer-run-XXXXXX";
    if (!mkdtemp(templ)) throw std::runtime_error("no scratch directory");
    dir = templ;
    std::string error;
    if (driver_files && !pc::bgi::write_driver_files(dir, error)) throw std::runtime_error(error);
    const Ran made = run_program("pcscreen", {"new"}, dir, {"PCSCREEN_CARD=" + std::string(card)});
    if (made.status != 0) throw std::runtime_error("pcscreen new failed");
    adapter = made.out.substr(0, made.out.find('\n'));
}

Scratch::~Scratch() {
    std::remove(adapter.c_str());
    std::filesystem::remove_all(dir);
}

Ran Scratch::ridireri(const std::vector<std::string>& args, const std::string& input,
                      const std::vector<std::string>& env, std::uint64_t address_space) const {
    std::vector<std::string> all{"PCSCREEN=" + adapter};
    all.insert(all.end(), env.begin(), env.end());
    return run_program("ridireri", args, dir, all, input, address_space);
}

std::string Scratch::peek(std::uint16_t segment, std::uint16_t offset, std::uint32_t length) const {
    char seg[8], off[8], len[12];
    std::snprintf(seg, sizeof seg, "%X", segment);
    std::snprintf(off, sizeof off, "%X", offset);
    std::snprintf(len, sizeof len, "%X", length);
    const Ran r = run_program("pcscreen", {"peek", seg, off, len}, dir, {"PCSCREEN=" + adapter});
    if (r.status != 0) throw std::runtime_error("pcscreen peek failed");
    return r.out;
}

std::uint8_t Scratch::bios_mode() const {
    const int fd = open(adapter.c_str(), O_RDONLY);
    if (fd < 0) throw std::runtime_error("cannot open the adapter");
    void* p = mmap(nullptr, sizeof(pc::AdapterFile), PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED) throw std::runtime_error("cannot map the adapter");
    const std::uint8_t mode = static_cast<const pc::AdapterFile*>(p)->bios_mode;
    munmap(p, sizeof(pc::AdapterFile));
    return mode;
}

void Scratch::write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const std::filesystem::path path = std::filesystem::path(dir) / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

} // namespace vtest
