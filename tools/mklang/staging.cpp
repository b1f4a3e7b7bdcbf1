/*
 * Puts a finished set of files into an output directory by way of a temporary directory inside it.
 * A caller opens the staging, fills staging.dir, then commits or discards it. Commit looks for
 * obstacles first, moves the entries next and deletes outdated files last, so a conflict it finds
 * leaves the old set as it was.
 */
#include "tools/mklang/staging.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdlib.h>

namespace fs = std::filesystem;

namespace mklang {
namespace {

// The result keeps its dot, ".txt" giving ".TXT", so the extensions passed to commit_staging must
// be written that way.
std::string upper_extension(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::toupper);
    return ext;
}

// What would stop `from` (a staged file or directory) from taking the place of `to`.
bool in_the_way(const fs::path& from, const fs::path& to, std::string& error) {
    std::error_code ec;
    // Looks at a link itself and not at what it points to, so a link standing where a staged
    // directory should go counts as in the way.
    fs::file_status target = fs::symlink_status(to, ec);
    if (!fs::exists(target)) return false;
    if (fs::is_directory(from)) {
        if (!fs::is_directory(target)) {
            error = "cannot write the set: " + to.string() + " is in the way (not a directory)";
            return true;
        }
        for (const auto& entry : fs::directory_iterator(from, ec))
            if (in_the_way(entry.path(), to / entry.path().filename(), error)) return true;
        return false;
    }
    if (fs::is_directory(target)) {
        error = "cannot write the set: " + to.string() + " is in the way (a directory)";
        return true;
    }
    return false;
}

bool move(const fs::path& from, const fs::path& to, std::string& error) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) error = "cannot move " + from.string() + " to " + to.string() + ": " + ec.message();
    return !ec;
}

} // namespace

bool open_staging(const std::string& out_dir, Staging& staging, std::string& error) {
    staging = {};
    staging.out_dir = out_dir;
    std::error_code ec;
    // Has to be asked before the directory is made; it decides whether a failure or a discard may
    // remove it again.
    staging.made_out_dir = !fs::exists(out_dir, ec);
    fs::create_directories(out_dir, ec);
    if (ec || !fs::is_directory(out_dir)) {
        error = "cannot make " + out_dir + ": " + (ec ? ec.message() : "not a directory");
        return false;
    }
    // mkdtemp writes the name it chose over the X's, so the string must be writable and holds the
    // real path afterwards.
    std::string templ = (fs::path(out_dir) / ".mklang-XXXXXX").string();
    if (!mkdtemp(templ.data())) {
        error = "cannot write into " + out_dir + ": " + std::strerror(errno);
        if (staging.made_out_dir) fs::remove(out_dir, ec);
        return false;
    }
    staging.dir = templ;
    return true;
}

bool commit_staging(Staging& staging, const std::vector<std::string>& extensions,
                    const std::set<std::string>& dirs, const std::set<std::string>& expected,
                    std::string& error) {
    const fs::path out(staging.out_dir), staged(staging.dir);
    std::error_code ec;
    // The names are collected first because the moves below change the directory being listed.
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(staged, ec)) entries.push_back(entry.path());
    if (ec) {
        error = "cannot list " + staged.string() + ": " + ec.message();
        return false;
    }
    for (const fs::path& entry : entries)
        if (in_the_way(entry, out / entry.filename(), error)) return false;

    for (const fs::path& entry : entries) {
        const fs::path target = out / entry.filename();
        // What has no counterpart moves whole. For a directory that exists already, its entries
        // move one by one, so with "a/x" staged and "a/y" in place, both are there afterwards.
        if (!fs::is_directory(entry) || !fs::exists(target)) {
            if (!move(entry, target, error)) return false;
            continue;
        }
        for (const auto& file : fs::directory_iterator(entry, ec))
            if (!move(file.path(), target / file.path().filename(), error)) return false;
    }
    for (const std::string& dir : dirs)
        for (const auto& old : fs::directory_iterator(out / dir, ec)) {
            // An old file goes only if it has one of the set's extensions and its "dir/name" is
            // not in `expected`; other files stay.
            bool ours = std::find(extensions.begin(), extensions.end(),
                                  upper_extension(old.path())) != extensions.end();
            const std::string rel = dir + "/" + old.path().filename().string();
            if (ours && old.is_regular_file() && !expected.count(rel)) fs::remove(old.path(), ec);
        }
    fs::remove_all(staged, ec);
    return true;
}

void discard_staging(Staging& staging) {
    std::error_code ec;
    if (!staging.dir.empty()) fs::remove_all(staging.dir, ec);
    // Removes only an empty directory, so the staging directory must go first, and an output
    // directory that holds a committed set stays.
    if (staging.made_out_dir) fs::remove(staging.out_dir, ec);
    staging.dir.clear();
}

} // namespace mklang
