// A set is written into a hidden directory inside the output directory and moved into place
// only once it is whole: a build that fails leaves the output directory as it found it, not a
// set that looks complete with a language or the map missing.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace mklang {

struct Staging {
    std::string out_dir;
    std::string dir;           // the hidden directory the build writes into
    bool made_out_dir = false; // the output directory did not exist before
};

// Makes the output directory when missing, and the hidden directory inside it.
bool open_staging(const std::string& out_dir, Staging& staging, std::string& error);

// Moves everything written into the output directory, replacing files of the same names.
// In each of the set's directories `dirs`, files with one of `extensions` that are not among
// the set's files `expected` (a phrase since removed) are removed; its other files stay.
// Paths are relative to the output directory. Everything that would stand in the way is
// checked before the first move.
bool commit_staging(Staging& staging, const std::vector<std::string>& extensions,
                    const std::set<std::string>& dirs, const std::set<std::string>& expected,
                    std::string& error);

// Removes what a failed build wrote, and the output directory when it made it.
void discard_staging(Staging& staging);

} // namespace mklang
