// Runs the real programs of the build for the viewer's end-to-end tests: ridireri on a fresh
// adapter in a scratch directory, headless, and pcscreen to look at video memory afterwards.
#pragma once

#include "pc/hardware/adapter.h"
#include "tests/support/scratch_dir.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vtest {

struct Ran {
    int status = -1; // exit status, or -1 when the program did not exit normally
    std::string out; // standard output
};

// Runs `program` from the build's bin/ with `args` in `dir`, standard input from `input`
// (empty: an empty file), with PCSCREEN_WINDOW=none and the extra environment `env`; its
// address space limited to `address_space` bytes when that is not 0; with `with_errors` its
// standard error goes into `out` too.
Ran run_program(const std::string& program, const std::vector<std::string>& args,
                const std::string& dir, const std::vector<std::string>& env = {},
                const std::string& input = "", std::uint64_t address_space = 0,
                bool with_errors = false);

// A scratch directory with the BGI driver files (unless told not to), removed at the end,
// and an adapter made by `pcscreen new` for the card.
struct Scratch {
    explicit Scratch(const char* card = "vga", bool driver_files = true);
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

  private:
    test_support::ScratchDir scratch_{test_support::ScratchDir::stay};

  public:
    std::string dir = scratch_.path();
    std::string adapter; // path of the adapter file

    // ridireri with PCSCREEN naming this scratch's adapter.
    Ran ridireri(const std::vector<std::string>& args, const std::string& input = "",
                 const std::vector<std::string>& env = {}, std::uint64_t address_space = 0) const;
    // `pcscreen peek` of video memory.
    std::string peek(std::uint16_t segment, std::uint16_t offset, std::uint32_t length) const;
    // The BIOS mode the adapter is in.
    std::uint8_t bios_mode() const;
    void write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
};

} // namespace vtest
