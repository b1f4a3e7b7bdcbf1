// Files as tests read them: a whole file's bytes, and whether a path is there.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace test_support {

// The bytes of the file, or "" when it cannot be read.
inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

} // namespace test_support
