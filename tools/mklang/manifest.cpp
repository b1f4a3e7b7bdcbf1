/*
 * Keeps the record of the files placed in a set, one line a file, and tests a file against it.
 * write_manifest and in_place both take a file's state through stat_of, so the values compared
 * were taken the same way. read_manifest must read the fields in the order write_manifest puts
 * them.
 */
#include "tools/mklang/manifest.h"

#include "tools/mklang/tiff_writer.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace mklang {
namespace {

// lstat does not follow links, so a symbolic link in a file's place counts as not there.
bool stat_of(const std::string& path, Placed& placed) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    placed.size = st.st_size;
    placed.changed = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    placed.inode = st.st_ino;
    return true;
}

} // namespace

Manifest read_manifest(const std::string& out_dir) {
    Manifest manifest;
    std::ifstream in(out_dir + "/" + manifest_name);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Placed p;
        std::string rel;
        // The path comes last and is read to the end of the line, so it may hold spaces. A line
        // short of a field is skipped.
        if (fields >> p.key >> p.size >> p.changed >> p.inode &&
            std::getline(fields >> std::ws, rel))
            manifest[rel] = p;
    }
    return manifest;
}

bool in_place(const Manifest& manifest, const std::string& out_dir, const std::string& rel,
              const std::string& key) {
    auto it = manifest.find(rel);
    if (it == manifest.end() || it->second.key != key) return false;
    Placed now;
    return stat_of(out_dir + "/" + rel, now) && now.size == it->second.size &&
           now.changed == it->second.changed && now.inode == it->second.inode;
}

bool write_manifest(const std::string& out_dir,
                    const std::vector<std::pair<std::string, std::string>>& rel_and_key,
                    std::string& error) {
    std::string text;
    for (const auto& [rel, key] : rel_and_key) {
        Placed p;
        if (!stat_of(out_dir + "/" + rel, p)) continue;
        text += key + " " + std::to_string(p.size) + " " + std::to_string(p.changed) + " " +
                std::to_string(p.inode) + " " + rel + "\n";
    }
    const std::string path = out_dir + "/" + manifest_name;
    // The text goes to a .part file that is then renamed, so a failed write leaves the old
    // manifest in use.
    if (!write_file(path + ".part", text, error)) return false;
    std::error_code ec;
    std::filesystem::rename(path + ".part", path, ec);
    if (ec) error = "cannot write " + path + ": " + ec.message();
    return !ec;
}

} // namespace mklang
