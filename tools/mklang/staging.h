// A set is written into a hidden directory inside the output directory and moved into place
// only once it is whole: a build that fails leaves the output directory as it found it, not a
// set that looks complete with a language or the map missing.
#pragma once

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
// In a directory it replaces, files with one of `extensions` that this build did not write
// (a phrase since removed) are removed; its other files stay. Everything that would stand in
// the way is checked before the first move.
bool commit_staging(Staging& staging, const std::vector<std::string>& extensions,
                    std::string& error);

// Removes what a failed build wrote, and the output directory when it made it.
void discard_staging(Staging& staging);

} // namespace mklang
