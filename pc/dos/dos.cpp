#include "pc/dos/dos.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace pc::dos {
namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

bool has_drive(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::string child_path(const std::string& dir, std::string_view name) {
    if (dir == "/") return "/" + std::string(name);
    return dir + "/" + std::string(name);
}

// Host components joined back into a path; an empty relative path is the current directory.
std::string join(bool absolute, const std::vector<std::string>& parts) {
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '/';
        out += parts[i];
    }
    return out.empty() ? "." : out;
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Walks a DOS path part by part against the host. With `last_may_be_missing`, a last part
// that matches nothing is kept as written (the name of a file about to be created).
std::optional<std::string> walk(std::string_view dos_path, bool last_may_be_missing) {
    if (dos_path.find('\0') != std::string_view::npos) return std::nullopt;
    if (has_drive(dos_path)) {
        if (upper_ascii(dos_path.substr(0, 1)) != std::string(1, current_drive()))
            return std::nullopt;
        dos_path.remove_prefix(2);
    }
    bool absolute = !dos_path.empty() && is_separator(dos_path[0]);

    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= dos_path.size(); ++i) {
        if (i == dos_path.size() || is_separator(dos_path[i])) {
            if (i > start) parts.push_back(dos_path.substr(start, i - start));
            start = i + 1;
        }
    }

    std::vector<std::string> host;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        bool last = i + 1 == parts.size();
        std::string_view part = parts[i];
        if (part == ".") continue;
        if (part == "..") {
            // DOS has no links, so ".." is taken by name, as the path reads.
            if (!host.empty() && host.back() != "..")
                host.pop_back();
            else if (!absolute)
                host.emplace_back("..");
            continue;
        }
        std::string dir = join(absolute, host);
        std::optional<std::string> found = match_entry(dir, part);
        if (!found) {
            if (last && last_may_be_missing) {
                host.emplace_back(part);
                break;
            }
            return std::nullopt;
        }
        host.push_back(*found);
        if (!last && !is_directory(join(absolute, host))) return std::nullopt;
    }
    return join(absolute, host);
}

bool access_refused(int err) {
    return err == EACCES || err == EPERM || err == EROFS || err == ETXTBSY;
}

int open_error(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR: return 76;
    case EAGAIN:
    case EBUSY: return 70; // a lease or lock held by another process
    default: return 75;    // access, no free handle, a directory, a name too long
    }
}

int create_error(int err) {
    switch (err) {
    case ENOSPC:
    case EDQUOT: return 67; // no room for another entry
    default: return open_error(err);
    }
}

} // namespace

std::string upper_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::optional<std::string> match_entry(const std::string& dir, std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    struct stat st {};
    if (lstat(child_path(dir, name).c_str(), &st) == 0) return std::string(name);
    DIR* d = opendir(dir.c_str());
    if (!d) return std::nullopt;
    std::string wanted = upper_ascii(name);
    std::optional<std::string> best;
    while (dirent* e = readdir(d)) {
        std::string_view entry = e->d_name;
        if (entry == "." || entry == "..") continue;
        if (upper_ascii(entry) == wanted && (!best || entry < *best)) best = std::string(entry);
    }
    closedir(d);
    return best;
}

std::optional<std::string> resolve_existing(std::string_view dos_path) {
    std::optional<std::string> path = walk(dos_path, false);
    struct stat st {};
    if (path && stat(path->c_str(), &st) != 0) return std::nullopt;
    return path;
}

std::optional<std::string> resolve_for_create(std::string_view dos_path) {
    return walk(dos_path, true);
}

OpenResult open_record_file(std::string_view dos_path) {
    std::optional<std::string> path = resolve_for_create(dos_path);
    if (!path) return {-1, Access::read_write, 76};
    const char* name = path->c_str();
    // Twice at most: a file that appears between the failed open and the creation is
    // opened again.
    for (int round = 0; round < 2; ++round) {
        if (is_directory(*path)) return {-1, Access::read_write, 75};
        int err = 0;
        for (Access access : {Access::read_write, Access::write_only, Access::read_only}) {
            int flags = access == Access::read_write   ? O_RDWR
                        : access == Access::write_only ? O_WRONLY
                                                       : O_RDONLY;
            // Without waiting: a FIFO opened for reading only or writing only would wait for
            // its other end. A record file is a regular file; anything else is refused.
            int fd = open(name, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
            if (fd >= 0) {
                struct stat st {};
                if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
                    close(fd);
                    return {-1, Access::read_write, 75};
                }
                fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
                return {fd, access, 0};
            }
            err = errno;
            if (!access_refused(err)) break;
        }
        if (err != ENOENT) return {-1, Access::read_write, open_error(err)};
        int fd = open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) return {fd, Access::read_write, 0};
        if (errno != EEXIST) return {-1, Access::read_write, create_error(errno)};
    }
    return {-1, Access::read_write, 75};
}

std::uint64_t free_bytes() {
    struct statvfs fs {};
    if (statvfs(".", &fs) != 0) return 0;
    return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

char current_drive() {
    return 'C';
}

std::string current_directory() {
    std::vector<char> buffer(PATH_MAX);
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE) return "";
        buffer.resize(buffer.size() * 2);
    }
    std::string dir = upper_ascii(buffer.data());
    std::replace(dir.begin(), dir.end(), '/', '\\');
    if (!dir.empty() && dir[0] == '\\') dir.erase(0, 1);
    return dir;
}

} // namespace pc::dos
