#include "pc/browser/serve_voice.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace pc::serve {
namespace {

// A phrase is seconds long; a file past this is no voice the page should fetch.
constexpr off_t max_voice_file = 16L << 20;

// Opens `path` below the first of `roots` that is a leading directory of it, by the kernel's
// resolution beneath that directory (openat2), so that no symbolic link, "..", or a directory
// swapped meanwhile leads out of it.
int open_below(const std::string& path, const std::vector<std::string>& roots, std::string& why) {
    for (const std::string& root : roots) {
        if (root.empty() || root[0] != '/') continue;
        std::string prefix = root.back() == '/' ? root : root + "/";
        if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
        int dir = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) continue;
        struct open_how how {};
        how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        std::string below = path.substr(prefix.size());
        int fd = static_cast<int>(syscall(SYS_openat2, dir, below.c_str(), &how, sizeof how));
        close(dir);
        if (fd >= 0) return fd;
        why = errno == ELOOP || errno == EXDEV ? "leads out of the language set's directory"
                                               : "cannot be opened";
        return -1;
    }
    why = "is not in the language set's directory";
    return -1;
}

bool read_file(const std::string& path, const std::vector<std::string>& roots,
               std::vector<std::uint8_t>& data, std::string& why) {
    int fd = open_below(path, roots, why);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > max_voice_file) {
        close(fd);
        why = "is no voice file of a usable size";
        return false;
    }
    data.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < data.size()) {
        ssize_t n = read(fd, data.data() + got, data.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    data.resize(got);
    return true;
}

} // namespace

std::string voice_as_wave(const std::string& path, const std::vector<std::string>& roots,
                          std::string& why) {
    std::vector<std::uint8_t> data;
    if (!read_file(path, roots, data, why)) return {};
    return voice_bytes_as_wave(data, why);
}

} // namespace pc::serve
