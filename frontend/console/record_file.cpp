// The record file: fixed records on numbered channels, each bound to a caller's text.
#include "frontend/console/console_state.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace console {
namespace {

RecordChannel& open_channel(float channel, Where where) {
    long long number = 0;
    ConsoleState& s = state();
    if (!whole_number(channel, 1, 255, number)) raise_error(5, where);
    auto it = s.channels.find(static_cast<int>(number));
    if (it == s.channels.end()) raise_error(5, where);
    return it->second;
}

// Reads as much of the record as the file holds; fewer bytes than asked only at its end.
std::size_t read_at(int fd, char* data, std::size_t size, off_t offset) {
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = pread(fd, data + got, size - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return static_cast<std::size_t>(-1);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

} // namespace

void open_record_file(const Text& mode, float channel, const Text& name, float record_length,
                      Text& bound, Where where) {
    ConsoleState& s = state();
    char letter = mode.empty() ? '\0' : upper_text(mode.substr(0, 1))[0];
    if (letter != 'R' && letter != 'I' && letter != 'O' && letter != 'A' && letter != 'B')
        raise_error(54, where);
    long long number = 0, length = 0;
    if (!whole_number(channel, 1, 255, number)) raise_error(5, where);
    if (!whole_number(record_length, 1, 32767, length)) raise_error(5, where);
    if (s.channels.count(static_cast<int>(number))) raise_error(55, where);
    // Only random access binds a record; the other modes are not opened at all, so that no
    // file is truncated or created for a binding that must fail.
    if (letter != 'R') raise_error(54, where);

    pc::dos::OpenResult opened = pc::dos::open_record_file(name);
    if (opened.fd < 0) raise_error(opened.error, where);

    RecordChannel c;
    c.fd = opened.fd;
    c.access = opened.access;
    c.record_length = static_cast<int>(length);
    c.buffer.assign(static_cast<std::size_t>(length), '\0');
    c.file_name = name;
    // The binding covers the whole record, so it is never wider than it (no FIELD overflow).
    c.bound = &bound;
    bound = c.buffer;
    s.channels.emplace(static_cast<int>(number), std::move(c));
}

void get_record(float channel, float record_number, Where where) {
    RecordChannel& c = open_channel(channel, where);
    long long r = 0;
    if (!whole_number(record_number, 1, 2147483647, r)) raise_error(63, where);
    auto length = static_cast<std::size_t>(c.record_length);
    std::size_t got = read_at(c.fd, c.buffer.data(), length,
                              static_cast<off_t>((r - 1) * static_cast<long long>(length)));
    // A write-only file cannot be read back.
    if (got == static_cast<std::size_t>(-1)) raise_error(75, where);
    std::fill(c.buffer.begin() + static_cast<std::ptrdiff_t>(got), c.buffer.end(), '\0');
    c.short_read = got < length;
    c.current_record = static_cast<std::int32_t>(r);
    if (c.bound) *c.bound = c.buffer;
}

int whole_records(float channel, Where where) {
    RecordChannel& c = open_channel(channel, where);
    struct stat st {};
    // Only regular files are ever opened; the check keeps the size meaningful all the same.
    if (fstat(c.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return -1;
    const long long length = c.record_length;
    const long long whole = static_cast<long long>(st.st_size) / length;
    // A count loop steps its record number as a single; above 2^24 it no longer steps by one.
    if (whole + 1 > (1LL << 24)) return -1;
    // The last whole record must read whole and the one after it short: a file that grew or
    // shrank since the size was taken is counted record by record.
    Text last(static_cast<std::size_t>(length), '\0');
    if (whole > 0 && read_at(c.fd, last.data(), last.size(),
                             static_cast<off_t>((whole - 1) * length)) != last.size())
        return -1;
    std::size_t got =
        read_at(c.fd, c.buffer.data(), c.buffer.size(), static_cast<off_t>(whole * length));
    if (got == static_cast<std::size_t>(-1) || got >= c.buffer.size()) return -1;
    std::fill(c.buffer.begin() + static_cast<std::ptrdiff_t>(got), c.buffer.end(), '\0');
    c.short_read = true;
    c.current_record = static_cast<std::int32_t>(whole + 1);
    if (c.bound) *c.bound = c.buffer;
    return static_cast<int>(whole);
}

bool at_end_of_file(float channel, Where where) {
    return open_channel(channel, where).short_read;
}

void close_all_files() {
    ConsoleState& s = state();
    for (auto& [number, c] : s.channels) {
        if (c.fd >= 0) close(c.fd);
        c.bound = nullptr;
    }
    s.channels.clear();
}

} // namespace console
