/*
 * Advances through the buffer by what each write(2) took; on failure, earlier pieces stay written.
 */
#include "pc/host/descriptor.h"

#include <cerrno>
#include <unistd.h>

namespace pc {

bool write_all(int fd, const void* data, std::size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A return of 0 sets no errno, so the caller would read a stale one.
            if (n == 0) errno = ENOSPC;
            return false;
        }
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace pc
