// A fresh directory for one test, removed with everything in it at the end; made the current
// directory while the test runs unless it is asked to stay where it is.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace test_support {

class ScratchDir {
  public:
    enum Where { enter, stay };
    explicit ScratchDir(Where where = enter) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/scratch-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        path_ = std::filesystem::canonical(pattern).string();
        if (where == enter) {
            previous_ = std::filesystem::current_path();
            std::filesystem::current_path(path_);
        }
    }
    ~ScratchDir() {
        if (!previous_.empty()) std::filesystem::current_path(previous_);
        // Give back write permission a test took away, so the tree can be removed.
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            chmod(it->path().c_str(), 0755);
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    // The path of `name` in the directory (nothing is made).
    std::string at(const std::string& name) const { return path_ + "/" + name; }

    // Writes a file (relative to the scratch directory), making its directories; gives its
    // path.
    std::string file(const std::string& name, const std::string& contents = "",
                     std::filesystem::perms perms = std::filesystem::perms(0644)) const {
        std::filesystem::path p = std::filesystem::path(path_) / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << contents;
        std::filesystem::permissions(p, perms);
        return p.string();
    }
    void dir(const std::string& name) const {
        std::filesystem::create_directories(std::filesystem::path(path_) / name);
    }

  private:
    std::string path_;
    std::filesystem::path previous_;
};

} // namespace test_support
