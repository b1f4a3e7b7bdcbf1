// Writing to a file descriptor in full: write(2) may take fewer bytes than it is given (a
// pipe, a terminal, a signal), so every writer loops until all are out.
#pragma once

#include <cstddef>
#include <string_view>

namespace pc {

// Writes all `size` bytes, retrying short writes and EINTR; async-signal-safe. False on an
// error, with errno set (ENOSPC when write took nothing).
bool write_all(int fd, const void* data, std::size_t size);
inline bool write_all(int fd, std::string_view text) {
    return write_all(fd, text.data(), text.size());
}

} // namespace pc
