#include "pc/hardware/adapter_sweep.h"

#include "pc/hardware/adapter.h"
#include "pc/host/process.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pc {
namespace {

constexpr char prefix[] = "pcscreen-";

// The header fields a sweep needs, read with pread: a mapping could fault on a file that
// someone cuts short meanwhile.
bool read_header(int fd, std::int32_t& owner, std::int32_t& presenter) {
    unsigned char head[offsetof(AdapterFile, title)];
    if (pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return false;
    std::uint32_t version = 0, size = 0;
    std::memcpy(&version, head + offsetof(AdapterFile, layout_version), sizeof version);
    std::memcpy(&size, head + offsetof(AdapterFile, file_size), sizeof size);
    if (std::memcmp(head, adapter_magic, sizeof adapter_magic) != 0 ||
        version != adapter_layout_version || size != sizeof(AdapterFile))
        return false;
    std::memcpy(&owner, head + offsetof(AdapterFile, owner_pid), sizeof owner);
    std::memcpy(&presenter,
                head + offsetof(AdapterFile, presenter) + offsetof(PresenterRecord, pid),
                sizeof presenter);
    return true;
}

void sweep_one(int dir_fd, const char* name) {
    struct stat st {};
    if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != getuid() || static_cast<std::size_t>(st.st_size) != sizeof(AdapterFile))
        return;
    int fd = openat(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return;
    struct stat opened {};
    std::int32_t owner = 0, presenter = 0;
    // Nobody holds it: an exclusive lock is to be had at once. Held while the file goes, so
    // that a process that opens it meanwhile waits, and then sees it removed.
    bool stale = fstat(fd, &opened) == 0 && opened.st_ino == st.st_ino &&
                 opened.st_dev == st.st_dev && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                 read_header(fd, owner, presenter) && owner > 0 && !process_alive(owner) &&
                 !process_alive(presenter);
    if (stale) {
        struct stat again {};
        if (fstatat(dir_fd, name, &again, AT_SYMLINK_NOFOLLOW) == 0 && again.st_ino == st.st_ino &&
            again.st_dev == st.st_dev)
            unlinkat(dir_fd, name, 0);
    }
    close(fd);
}

} // namespace

void remove_stale_adapters(const std::string& dir) {
    int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return;
    DIR* d = fdopendir(dir_fd);
    if (!d) {
        close(dir_fd);
        return;
    }
    while (dirent* e = readdir(d))
        if (std::strncmp(e->d_name, prefix, sizeof prefix - 1) == 0) sweep_one(dir_fd, e->d_name);
    closedir(d);
}

bool hold_adapter(int fd) {
    while (flock(fd, LOCK_SH) != 0)
        if (errno != EINTR) return true; // a file system without locks: nothing to mark
    struct stat st {};
    return fstat(fd, &st) != 0 || st.st_nlink > 0;
}

} // namespace pc
