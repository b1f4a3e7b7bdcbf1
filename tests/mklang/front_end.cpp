/*
 * Starts the front end with its journal switched on and reads back what it recorded. The run
 * creates the journal directory and passes it through the environment. Afterwards the log is split
 * into entries, a screen's name is picked from them, and that name leads to a text file in the
 * same directory.
 */
#include "tests/mklang/front_end.h"

#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"

#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace mtest {

using test_support::read_file;

std::vector<Entry> journal_of(const std::string& dir) {
    std::vector<Entry> entries;
    std::istringstream log(read_file(dir + "/journal.log"));
    std::string line;
    while (std::getline(log, line)) {
        std::size_t gap = line.find(' ');
        // A line without a blank becomes a kind with empty text.
        entries.push_back(
            {line.substr(0, gap), gap == std::string::npos ? "" : line.substr(gap + 1)});
    }
    return entries;
}

std::string screen_after(const std::vector<Entry>& entries, const Entry& after) {
    bool seen = false;
    for (const Entry& e : entries) {
        // Tested before `seen` is set, so the line `after` itself is not returned.
        if (seen && e.kind == "screen") return e.text;
        if (e.kind == after.kind && e.text == after.text) seen = true;
    }
    return {};
}

std::string text_row(const std::string& dir, const std::string& screen, int row) {
    std::istringstream text(read_file(dir + "/" + screen + ".txt"));
    std::string line;
    for (int r = 1; r <= row && std::getline(text, line); ++r) {
    }
    return line;
}

vtest::Ran run_front_end(const vtest::Scratch& s, const std::string& keys, std::string& journal) {
    journal = s.dir + "/../" + fs::path(s.dir).filename().string() + "-journal";
    fs::create_directories(journal);
    return vtest::run_program(
        "veldranik", {}, s.dir,
        {"PCSCREEN=" + s.adapter, "PCSCREEN_JOURNAL=" + journal, "SDL_AUDIODRIVER=dummy"}, keys);
}

} // namespace mtest
