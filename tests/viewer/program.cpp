/*
 * Starts the built programs for the viewer's tests and gives them an adapter to share. A Scratch
 * has pcscreen make an adapter file, and its later runs name that file in PCSCREEN, so the mode
 * and video memory one program leaves can be looked at after it has ended. Every run goes through
 * run_program, which sets the directory, environment and input.
 */
#include "tests/viewer/program.h"

#include "pc/bgi/bgi.h"
#include "tests/support/run.h"

#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace vtest {

Ran run_program(const std::string& program, const std::vector<std::string>& args,
                const std::string& dir, const std::vector<std::string>& env,
                const std::string& input, std::uint64_t address_space, bool with_errors) {
    std::vector<std::string> set{"PCSCREEN_WINDOW=none"};
    set.insert(set.end(), env.begin(), env.end());
    test_support::Launch l;
    l.argv = {std::string(VIEWER_BIN_DIR) + "/" + program};
    l.argv.insert(l.argv.end(), args.begin(), args.end());
    l.env = test_support::environment({"PCSCREEN_CONSOLE=", "PCSCREEN_JOURNAL="}, set);
    l.dir = dir;
    l.input = input;
    l.address_space = address_space;
    if (with_errors) l.errors = test_support::Launch::joined;
    const test_support::Ran r = test_support::run(l);
    return {r.status, r.out};
}

Scratch::Scratch(const char* card, bool driver_files) {
    std::string error;
    // dir can be used here because scratch_ is declared before it in the class, and members are
    // initialised in that order.
    if (driver_files && !pc::bgi::write_driver_files(dir, error)) throw std::runtime_error(error);
    const Ran made = run_program("pcscreen", {"new"}, dir, {"PCSCREEN_CARD=" + std::string(card)});
    if (made.status != 0) throw std::runtime_error("pcscreen new failed");
    // The first line of the output is the adapter's path. Without a newline find gives npos, and
    // substr takes the whole output.
    adapter = made.out.substr(0, made.out.find('\n'));
}

Scratch::~Scratch() {
    std::remove(adapter.c_str());
}

Ran Scratch::ridireri(const std::vector<std::string>& args, const std::string& input,
                      const std::vector<std::string>& env, std::uint64_t address_space) const {
    std::vector<std::string> all{"PCSCREEN=" + adapter};
    all.insert(all.end(), env.begin(), env.end());
    return run_program("ridireri", args, dir, all, input, address_space);
}

std::string Scratch::peek(std::uint16_t segment, std::uint16_t offset, std::uint32_t length) const {
    // The arguments are hexadecimal without a prefix, 0xB800 as "B800". Eight digits and the
    // closing zero are the longest a 32-bit length needs.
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
    // A mapping outlives its descriptor, so closing here covers the failure path below as well.
    close(fd);
    if (p == MAP_FAILED) throw std::runtime_error("cannot map the adapter");
    const std::uint8_t mode = static_cast<const pc::AdapterFile*>(p)->bios_mode;
    munmap(p, sizeof(pc::AdapterFile));
    return mode;
}

void Scratch::write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    scratch_.file(name, std::string(bytes.begin(), bytes.end()));
}

} // namespace vtest
