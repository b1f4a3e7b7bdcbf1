// Find-first / find-next over a host directory: DOS 8.3 names and wildcards.
#include "pc/dos/dos.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pc::dos {
namespace {

// A name as DOS keeps it in a directory entry: 8 name and 3 extension characters, padded
// with blanks. Matching is done position by position on this form, as DOS did, which is
// what makes "?" match a missing character at the end of its part.
using Fcb = std::array<char, 11>;

Fcb fcb_of(std::string_view text, bool pattern) {
    Fcb fcb;
    fcb.fill(' ');
    if (text == "." || text == "..") {
        std::copy(text.begin(), text.end(), fcb.begin());
        return fcb;
    }
    std::string name = upper_ascii(text);
    std::size_t i = 0;
    auto fill_part = [&](std::size_t pos, std::size_t end) {
        for (; i < name.size() && name[i] != '.'; ++i) {
            if (pattern && name[i] == '*') {
                while (pos < end) fcb[pos++] = '?';
            } else if (pos < end) {
                fcb[pos++] = name[i];
            }
        }
    };
    fill_part(0, 8);
    if (i < name.size()) {
        ++i; // the point
        fill_part(8, 11);
    }
    return fcb;
}

bool valid_name_char(char c) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 128) return true;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return u != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

bool is_root(const std::string& host_dir) {
    struct stat a {
    }, b{};
    return stat(host_dir.c_str(), &a) == 0 && stat("/", &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

struct Found {
    FindEntry entry;
    std::string host_name;
};

} // namespace

bool wildcard_match(std::string_view pattern, std::string_view name) {
    Fcb p = fcb_of(pattern, true);
    Fcb n = fcb_of(name, false);
    for (std::size_t k = 0; k < p.size(); ++k)
        if (p[k] != '?' && p[k] != n[k]) return false;
    return true;
}

std::optional<std::string> short_name(std::string_view host_name) {
    if (host_name == "." || host_name == "..") return std::string(host_name);
    std::size_t dot = host_name.find('.');
    std::string_view base = host_name.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? "" : host_name.substr(dot + 1);
    if (base.empty() || base.size() > 8) return std::nullopt;
    if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3)) return std::nullopt;
    for (char c : base)
        if (!valid_name_char(c)) return std::nullopt;
    for (char c : ext)
        if (!valid_name_char(c)) return std::nullopt; // a second point lands here
    return upper_ascii(host_name);
}

std::optional<std::vector<FindEntry>> find_all(std::string_view pattern, std::uint8_t attr_mask) {
    std::size_t cut = pattern.find_last_of("\\/");
    std::string_view dir_part, name_part = pattern;
    if (cut != std::string_view::npos) {
        dir_part = pattern.substr(0, cut + 1);
        name_part = pattern.substr(cut + 1);
    } else if (pattern.size() >= 2 && pattern[1] == ':') {
        dir_part = pattern.substr(0, 2);
        name_part = pattern.substr(2);
    }
    std::optional<std::string> dir = resolve_existing(dir_part.empty() ? "." : dir_part);
    if (!dir) return std::nullopt;
    DIR* d = opendir(dir->c_str());
    if (!d) return std::nullopt;

    std::vector<FindEntry> out;
    if (name_part.empty()) {
        closedir(d);
        return out;
    }
    std::string wanted = upper_ascii(name_part);
    bool want_dirs = (attr_mask & attr_directory) != 0;
    int dfd = dirfd(d);
    auto attributes = [&](const char* name, const struct stat& st) {
        // A directory is never marked read-only: DOS did not use the bit on directories, and
        // listings tell directories by the attribute 10h alone, so one in an installation
        // that the user may not write would stop being shown as a directory.
        if (S_ISDIR(st.st_mode)) return attr_directory;
        std::uint8_t attr = attr_archive;
        if (faccessat(dfd, name, W_OK, AT_EACCESS) != 0) attr |= attr_read_only;
        return attr;
    };

    std::vector<Found> found;
    while (dirent* e = readdir(d)) {
        std::string_view host_name = e->d_name;
        if (host_name == "." || host_name == "..") continue;
        std::optional<std::string> name = short_name(host_name);
        if (!name || !wildcard_match(wanted, *name)) continue;
        struct stat st {};
        if (fstatat(dfd, e->d_name, &st, 0) != 0) continue; // a dangling link
        if (S_ISDIR(st.st_mode) ? !want_dirs : !S_ISREG(st.st_mode)) continue;
        std::uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
        found.push_back({{*name, attributes(e->d_name, st), size}, std::string(host_name)});
    }

    if (want_dirs && !is_root(*dir)) {
        for (const char* dot : {".", ".."}) {
            struct stat st {};
            if (wildcard_match(wanted, dot) && fstatat(dfd, dot, &st, 0) == 0)
                out.push_back({dot, attributes(dot, st), 0});
        }
    }
    closedir(d);

    // Host names differing only in case show as one DOS name: the first in byte order,
    // which is the one a path lookup picks when no exact spelling is given.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.entry.name != b.entry.name ? a.entry.name < b.entry.name
                                            : a.host_name < b.host_name;
    });
    for (const Found& f : found)
        if (out.empty() || out.back().name != f.entry.name) out.push_back(f.entry);
    return out;
}

} // namespace pc::dos
