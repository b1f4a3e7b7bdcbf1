// DOS services over the host file system: DOS paths resolved case-insensitively, the open
// with the record file's fallbacks, find-first / find-next with 8.3 wildcards, free space and
// the current directory. Drive C: is the host's root; "\" and "/" both separate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc::dos {

inline constexpr std::uint8_t attr_read_only = 0x01;
inline constexpr std::uint8_t attr_hidden = 0x02;
inline constexpr std::uint8_t attr_system = 0x04;
inline constexpr std::uint8_t attr_directory = 0x10;
inline constexpr std::uint8_t attr_archive = 0x20;

// The host path of a DOS path whose every part exists (matched case-insensitively, an exact
// match preferred), or nothing.
std::optional<std::string> resolve_existing(std::string_view dos_path);

// The host path of a DOS path whose directories exist; its last part may be missing (then
// it is kept as written). Nothing when a directory is missing.
std::optional<std::string> resolve_for_create(std::string_view dos_path);

enum class Access { read_write, write_only, read_only };
struct OpenResult {
    int fd = -1; // host file descriptor, -1 on failure
    Access access = Access::read_write;
    int error = 0; // 0, or the error number: 76, 70, 67 or 75
};
// Opens read-write, then write-only, then read-only when access is refused; creates the file
// empty when it is missing. Errors: 76 a missing directory; 70 a lock or sharing refusal; 67
// no room for another directory entry; 75 any other refusal.
OpenResult open_record_file(std::string_view dos_path);

// A directory entry as DOS shows it.
struct FindEntry {
    std::string name;  // 8.3, upper case: "JAP", "SAY.EXE", ".", ".."
    std::uint8_t attr; // 10h directory, 01h not writable, 20h file
    std::uint64_t size;
};
// Every entry matching `pattern` (a DOS path whose last part may hold "?" and "*") in the
// order find-first / find-next give them: "." and ".." (not in the root) first, then by name.
// Host names that are not valid 8.3 names are not listed. `attr_mask` selects directories
// (10h) besides ordinary files, as DOS does. Nothing when the directory is missing.
std::optional<std::vector<FindEntry>> find_all(std::string_view pattern, std::uint8_t attr_mask);

// DOS 8.3 wildcard matching of an upper-cased name ("JAP", "12JAP.VOC") against a pattern
// ("???", "12JAP.V*"): each "?" matches one character or a missing one at the end of its
// part, "*" the rest of its part.
bool wildcard_match(std::string_view pattern, std::string_view name);

// The 8.3 form of a host name (upper case), or nothing when it is no valid 8.3 name.
std::optional<std::string> short_name(std::string_view host_name);

// Free bytes of the drive the current directory lies on.
std::uint64_t free_bytes();

// 'C'.
char current_drive();

// A text with its ASCII letters upper-cased (DOS compares names this way; other bytes stay).
std::string upper_ascii(std::string_view text);

// The name of the entry of host directory `dir` that is `name` compared case-insensitively
// (the exact name preferred; among several, the first in byte order), or nothing.
std::optional<std::string> match_entry(const std::string& dir, std::string_view name);

// The current directory as DOS gives it: without the drive and the leading backslash, upper
// case, "\" between the parts ("WORK\DEMO"; empty for the root).
std::string current_directory();

} // namespace pc::dos
