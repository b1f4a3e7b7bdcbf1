// End-to-end harness: the real programs of bin/ run headless on a fresh adapter, in a scratch
// directory, with keys from a file on standard input; the journal they leave (the screens at
// every key wait and the command lines run) is collected for the test to read.
#pragma once

#include "tests/support/scratch_dir.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

// A program of the build's bin/ directory.
std::string bin_path(const std::string& name);

// root/work is the programs' current directory; root/journal and root/adapter lie beside it,
// so that whatever a program makes in its directory can be told apart. With `drive_root` the
// work directory is made the root of its drive for the run (a private mount namespace and a
// chroot; see run), and the adapter and the journal lie inside it under names that no
// one-to-three letter pattern matches.
class Scratch {
  public:
    explicit Scratch(const std::string& card = "vga", bool drive_root = false);
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::string& root() const { return root_; }
    const std::string& work() const { return work_; }
    const std::string& journal() const { return journal_; }
    const std::string& adapter() const { return adapter_; }
    bool drive_root() const { return drive_root_; }

    // A file below work/ (its directories made), and a directory.
    void file(const std::string& relative, const std::string& bytes) const;
    void dir(const std::string& relative) const;
    // Every path below work/ (directories end in "/"), sorted; the adapter and journal of a
    // drive-root scratch left out.
    std::vector<std::string> tree() const;

  private:
    test_support::ScratchDir scratch_{test_support::ScratchDir::stay};
    std::string root_, work_, journal_, adapter_;
    bool drive_root_;
};

// One saved screen: the text layer as code page 437 bytes, one string per cell row.
struct Screen {
    std::string name; // "000007"
    std::vector<std::string> rows;
    std::string png; // path of the pixels

    // Row r (1-based), or empty when the grid has no such row.
    std::string row(int r) const;
    // `length` cells from row r, column c (both 1-based).
    std::string at(int r, int c, int length) const;
    unsigned char cell(int r, int c) const;
};

struct Journal {
    std::vector<Screen> screens;       // in the order they were saved
    std::vector<std::string> commands; // every "command LINE", LINE only
    std::vector<std::string> plays;    // every "play PATH", PATH only
    std::vector<std::string> lines;    // journal.log as written
};

struct Result {
    int exit_code = -1; // 128 + signal when killed by one
    bool timed_out = false;
    std::string out, err;
    Journal journal;
};

struct Options {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env; // set (or overridden) for the run
    int timeout_seconds = 60;
    // Standard input and output on a terminal instead of files: each key is written when the
    // program waits for it (a new screen in the journal), so nothing counts as redirected.
    // When the keys are used up and the program waits again, the terminal is hung up.
    bool terminal = false;
};

// Runs bin/`program` in scratch.work() with `keys` as its standard input (one byte a key).
// The journal directory is emptied first. A drive-root run that the host does not allow
// (no mount namespace) gives exit_code -2.
Result run(const Scratch& scratch, const std::string& program, const std::string& keys,
           const Options& options = {});

// The adapter's text layer now (`pcscreen text`), as code page 437 rows.
std::vector<std::string> screen_text(const Scratch& scratch);
// The adapter's current BIOS video mode.
int screen_mode(const Scratch& scratch);

// Pixels of a PNG file, 0xRRGGBB.
struct Image {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};
Image read_png(const std::string& path);

// A journal's UTF-8 text as code page 437 bytes.
std::string cp437_of_utf8(const std::string& utf8);

} // namespace e2e
