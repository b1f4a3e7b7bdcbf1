// The front end run headless on a set, read back through its journal.
#pragma once

#include "tests/viewer/program.h"

#include <string>
#include <vector>

namespace mtest {

struct Entry {
    std::string kind; // "command", "play", "screen", ...
    std::string text;
};

std::vector<Entry> journal_of(const std::string& dir);

// The first screen saved after the journal line `after`, or empty.
std::string screen_after(const std::vector<Entry>& entries, const Entry& after);

// Row `row` (from 1) of a saved screen's text.
std::string text_row(const std::string& dir, const std::string& screen, int row);

// Runs the front end on the scratch's set with `keys`, its journal in a directory beside
// the scratch (given in `journal`).
vtest::Ran run_front_end(const vtest::Scratch& s, const std::string& keys, std::string& journal);

} // namespace mtest
