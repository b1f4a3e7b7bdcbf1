#include "tools/mklang/replace_files.h"
#include "pc/host/descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace mklang {
namespace {

struct Pending {
    std::string path;
    std::string temporary; // the new text, written in full
    std::string kept;      // a hard link to the old file, or empty when there was none
    bool placed = false;
};

std::string failure(const std::string& what, const std::string& path, int code) {
    return "cannot " + what + " " + path + ": " + std::strerror(code);
}

// The new text under a hidden name beside `path`, on the disk before this returns.
bool write_temporary(Pending& p, const std::string& text, std::string& error) {
    const fs::path target(p.path);
    std::string name =
        (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = mkstemp(name.data());
    if (fd < 0) {
        error = failure("write", p.path, errno);
        return false;
    }
    p.temporary = name;
    struct stat old {};
    // The file keeps its permissions; a new one gets those a new file would have.
    if (stat(p.path.c_str(), &old) == 0) {
        fchmod(fd, old.st_mode & 07777);
    } else {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    bool ok = pc::write_all(fd, text) && fsync(fd) == 0;
    int code = errno;
    ok = close(fd) == 0 && ok;
    if (!ok) error = failure("write", p.path, code ? code : errno);
    return ok;
}

// A second name for the old file, so that it can come back if a later rename fails.
bool keep_old(Pending& p, std::string& error) {
    if (access(p.path.c_str(), F_OK) != 0) return true;
    const std::string kept = p.temporary + ".old";
    if (link(p.path.c_str(), kept.c_str()) == 0) {
        p.kept = kept;
        return true;
    }
    // A file system without hard links: a copy does as well.
    std::error_code ec;
    fs::copy_file(p.path, kept, ec);
    if (ec) {
        error = "cannot keep a copy of " + p.path + ": " + ec.message();
        return false;
    }
    p.kept = kept;
    return true;
}

void sync_directory(const fs::path& dir) {
    int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

} // namespace

bool replace_files(const std::vector<NewFile>& files, std::string& error,
                   const RenameFile& rename_file) {
    auto move = [&](const std::string& from, const std::string& to) {
        return rename_file ? rename_file(from.c_str(), to.c_str())
                           : rename(from.c_str(), to.c_str());
    };
    std::vector<Pending> pending;
    std::vector<fs::path> made_dirs; // outermost first
    bool ok = true;
    // Nothing that would stand in the way of a rename: a directory or another non-file.
    for (const NewFile& f : files) {
        std::error_code ec;
        fs::file_status st = fs::symlink_status(f.path, ec);
        if (fs::exists(st) && !fs::is_regular_file(st)) {
            error = "cannot write " + f.path + ": it is not a plain file";
            return false;
        }
    }
    for (const NewFile& f : files) {
        const fs::path dir = fs::path(f.path).parent_path();
        std::vector<fs::path> missing;
        for (fs::path d = dir; !d.empty() && !fs::exists(d); d = d.parent_path())
            missing.insert(missing.begin(), d);
        for (const fs::path& d : missing) {
            std::error_code ec;
            if (!fs::create_directory(d, ec) && ec) {
                error = "cannot make " + d.string() + ": " + ec.message();
                ok = false;
                break;
            }
            made_dirs.push_back(d);
        }
        if (!ok) break;
        pending.push_back({f.path, "", "", false});
        if (!write_temporary(pending.back(), f.text, error) || !keep_old(pending.back(), error)) {
            ok = false;
            break;
        }
    }
    for (std::size_t i = 0; ok && i < pending.size(); ++i) {
        if (move(pending[i].temporary, pending[i].path) != 0) {
            error = failure("replace", pending[i].path, errno);
            ok = false;
            break;
        }
        pending[i].placed = true;
    }
    for (Pending& p : pending) {
        if (!ok && p.placed) {
            // Undo this one: its old contents back, or no file as before.
            if (!p.kept.empty() ? rename(p.kept.c_str(), p.path.c_str()) == 0
                                : unlink(p.path.c_str()) == 0)
                p.kept.clear();
            else if (!p.kept.empty()) {
                error += "; the old " + p.path + " is kept as " + p.kept;
                continue;
            }
        }
        if (!p.placed && !p.temporary.empty()) unlink(p.temporary.c_str());
        if (!p.kept.empty()) unlink(p.kept.c_str());
    }
    if (!ok)
        for (auto d = made_dirs.rbegin(); d != made_dirs.rend(); ++d) {
            std::error_code ec;
            fs::remove(*d, ec);
        }
    if (ok)
        for (const Pending& p : pending) sync_directory(fs::path(p.path).parent_path());
    return ok;
}

} // namespace mklang
