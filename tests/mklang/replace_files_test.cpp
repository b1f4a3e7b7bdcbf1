// Several files replaced as one: a rename that fails halfway gives the files already
// replaced their old bytes back and removes the new ones; a file keeps its permissions.
#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"
#include "tools/mklang/replace_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

namespace fs = std::filesystem;
using test_support::read_file;

namespace {

// Directories are listed as well as files, and so are names with a leading dot, which lets a
// forgotten temporary file show. Sorted, because the iterator promises no order.
std::vector<std::string> names_below(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        names.push_back(fs::relative(e.path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(ReplaceFiles, AFailingRenameUndoesTheOnesBefore) {
    // The failure falls on the first, second and third rename in turn. With failing = 2, a.txt and
    // b.txt already have their new bytes and must get the old ones back.
    for (int failing = 0; failing < 3; ++failing) {
        test_support::ScratchDir dir{test_support::ScratchDir::stay};
        const std::string a = dir.file("a.txt", "old a\n");
        const std::string b = dir.file("sub/b.txt", "old b\n");
        const std::string c = dir.path() + "/new/c.txt"; // in a directory not there yet
        int renames = 0;
        std::string error;
        const bool ok = mklang::replace_files({{a, "new a\n"}, {b, "new b\n"}, {c, "new c\n"}},
                                              error, [&](const char* from, const char* to) {
                                                  // The counter passes the chosen number once, so one
                                                  // call fails as rename does, with -1 and errno set,
                                                  // and any later call reaches the real rename.
                                                  if (renames++ == failing) {
                                                      errno = EIO;
                                                      return -1;
                                                  }
                                                  return rename(from, to);
                                              });
        EXPECT_FALSE(ok) << failing;
        EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
        EXPECT_EQ(read_file(a), "old a\n") << failing;
        EXPECT_EQ(read_file(b), "old b\n") << failing;
        // Neither new/c.txt nor the directory "new" made for it may remain.
        EXPECT_EQ(names_below(dir.path()), (std::vector<std::string>{"a.txt", "sub", "sub/b.txt"}))
            << "nothing new, nothing hidden left; rename " << failing << " failed";
    }
}

TEST(ReplaceFiles, ReplacedFilesKeepTheirPermissions) {
    test_support::ScratchDir dir{test_support::ScratchDir::stay};
    const std::string a = dir.file("a.txt", "old\n");
    // 0640 differs from the 0644 that new files commonly get, so a replacement made with default
    // permissions would be noticed.
    ASSERT_EQ(chmod(a.c_str(), 0640), 0);
    std::string error;
    ASSERT_TRUE(mklang::replace_files({{a, "new\n"}, {dir.path() + "/b.txt", "b\n"}}, error))
        << error;
    EXPECT_EQ(read_file(a), "new\n");
    struct stat st {};
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    // The mask drops the file type from st_mode and leaves the permission bits with setuid, setgid
    // and sticky.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(names_below(dir.path()), (std::vector<std::string>{"a.txt", "b.txt"}));
}
