// What mklang last placed in a set, so that a rebuild leaves a file that is still as it was
// placed alone instead of copying it again: each file's key, and its size, time of change and
// inode at the time (a file changed or replaced since is written again).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace mklang {

struct Placed {
    std::string key;
    long long size = -1;
    long long changed = -1; // nanoseconds
    unsigned long long inode = 0;
};

using Manifest = std::map<std::string, Placed>; // by path below the set

// The manifest's name inside the set: hidden, and no DOS name.
constexpr const char* manifest_name = ".mklang-manifest";

Manifest read_manifest(const std::string& out_dir);

// True when the set's file `rel` is the one placed with `key` and has not changed since.
bool in_place(const Manifest& manifest, const std::string& out_dir, const std::string& rel,
              const std::string& key);

// Records the files as they are now; a file that cannot be seen is left out.
bool write_manifest(const std::string& out_dir,
                    const std::vector<std::pair<std::string, std::string>>& rel_and_key,
                    std::string& error);

} // namespace mklang
