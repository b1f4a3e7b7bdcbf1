// DOS services over the host: 8.3 names and wildcards, case-insensitive paths, the record
// file's open, find-first / find-next, the current directory and free space.
#include "pc/dos/dos.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using pc::dos::attr_archive;
using pc::dos::attr_directory;
using pc::dos::attr_read_only;
using test_support::ScratchDir;

// Checks the DOS layer against real host files and literal expected results. The wildcard and
// short-name tests are pure tables. Most of the others build a small tree in a ScratchDir, which
// is then the current directory, so DOS names without a root resolve against it and come back as
// relative host paths. The current directory, the open descriptors and the descriptor limit belong
// to the whole process, so the order of chdir, close and setrlimit calls matters. The trees need a
// host file system that tells upper case from lower.
struct WildcardCase {
    const char* pattern;
    const char* name;
    bool matches;
};

// Name and extension are matched as separate parts. "*" has no extension part, so it refuses
// SAY.EXE, while "*.*" still takes JAP because a star also matches a missing extension. In
// "12JAP.V*" the V must be present, so a bare 12JAP fails.
TEST(DosWildcard, MatchesAsFindFirstDid) {
    const WildcardCase cases[] = {
        // "?" is one character or a missing one at the end of its part.
        {"???", "A", true},
        {"???", "JAP", true},
        {"???", "JAPZ", false},
        {"???", "FR.X", false},
        {"???", ".", true},
        {"???", "..", true},
        {"?A", "A", false},
        {"12JAP.V?", "12JAP.V8", true},
        {"12JAP.V?", "12JAP.VOC", false},
        // "*" is the rest of its part; what follows it in that part is ignored.
        {"12JAP.V*", "12JAP.VOC", true},
        {"12JAP.V*", "12JAP.V8", true},
        {"12JAP.V*", "112JAP.V8", false},
        {"12JAP.V*", "12JAP.TXT", false},
        {"12JAP.V*", "12JAP", false},
        {"A*B.TXT", "AXYZ.TXT", true},
        {"*.*", "SAY.EXE", true},
        {"*.*", "JAP", true},
        {"*.*", ".", true},
        {"*", "JAP", true},
        {"*", "SAY.EXE", false},
        {"*.", "JAP", true},
        {"*.", "SAY.EXE", false},
        {"????????.???", "ABCDEFGH.IJK", true},
        // Patterns are taken case-insensitively.
        {"world1.gtd", "WORLD1.GTD", true},
        {"WORLD1.GTD", "WORLD2.GTD", false},
    };
    for (const WildcardCase& c : cases)
        EXPECT_EQ(pc::dos::wildcard_match(c.pattern, c.name), c.matches)
            << c.pattern << " against " << c.name;
}

// A null second member marks a host name with no 8.3 form. Such names are refused, not shortened:
// "abcdefghi" has nine characters and gives no value instead of a cut-down name.
TEST(DosWildcard, ShortNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"readme.txt", "README.TXT"},
        {"12jap.gtd", "12JAP.GTD"},
        {"JAP", "JAP"},
        {"abcdefgh.ijk", "ABCDEFGH.IJK"},
        {"~$a-b_c!", "~$A-B_C!"},
        {".", "."},
        {"..", ".."},
        {"abcdefghi", nullptr}, // name part over 8
        {"abc.defg", nullptr},  // extension over 3
        {"a.b.c", nullptr},     // two points
        {".hidden", nullptr},   // no name part
        {"name.", nullptr},     // a point with no extension
        {"two words", nullptr}, // blank
        {"a+b", nullptr},       // not a DOS name character
        {"x[1]", nullptr},
        {"", nullptr},
    };
    for (const auto& [host, dos] : cases) {
        std::optional<std::string> got = pc::dos::short_name(host);
        if (dos) {
            // The assertion leaves the test on an empty optional, so the dereference below it is
            // reached only with a value.
            ASSERT_TRUE(got.has_value()) << host;
            EXPECT_EQ(*got, dos);
        } else {
            EXPECT_FALSE(got.has_value()) << host << " gave " << got.value_or("");
        }
    }
}

// Results carry the host's spelling, not the caller's. A ".." after a named directory is folded
// away, so JAP\..\WORLD1.GTD gives "world1.gtd" and not "jap/../world1.gtd". "c:" with no
// backslash after it stays relative to the current directory.
TEST(DosPath, ResolvesCaseInsensitively) {
    ScratchDir s;
    s.file("jap/12jap.gtd", "x");
    s.file("world1.gtd", "x");
    EXPECT_EQ(pc::dos::resolve_existing(".\\JAP\\12JAP.gtd"), "jap/12jap.gtd");
    EXPECT_EQ(pc::dos::resolve_existing("JAP/12Jap.GTD"), "jap/12jap.gtd");
    EXPECT_EQ(pc::dos::resolve_existing("WORLD1.gtd"), "world1.gtd");
    EXPECT_EQ(pc::dos::resolve_existing("JAP\\..\\WORLD1.GTD"), "world1.gtd");
    EXPECT_EQ(pc::dos::resolve_existing("c:jap\\12JAP.GTD"), "jap/12jap.gtd");
    EXPECT_FALSE(pc::dos::resolve_existing("NOPE\\12JAP.GTD").has_value());
    EXPECT_FALSE(pc::dos::resolve_existing("JAP\\13JAP.GTD").has_value());
    EXPECT_FALSE(pc::dos::resolve_existing("WORLD1.GTD\\X").has_value()); // a file as directory
    EXPECT_FALSE(pc::dos::resolve_existing("D:\\").has_value());          // no such drive
}

TEST(DosPath, DriveLetterIsTheHostRoot) {
    ScratchDir s;
    s.file("jap/12jap.gtd", "x");
    // current_directory() has no leading backslash, so the root "C:\" is put in front. The path is
    // then all upper case, and resolving it has to find the host spelling of each directory from
    // the root down.
    std::string dos = "C:\\" + pc::dos::current_directory() + "\\JAP\\12JAP.GTD";
    EXPECT_EQ(pc::dos::resolve_existing(dos), s.path() + "/jap/12jap.gtd");
    EXPECT_EQ(pc::dos::resolve_existing("C:\\"), "/");
    EXPECT_EQ(pc::dos::resolve_existing("\\"), "/");
    // The parent of the root is the root itself, so ".." cannot climb out of the drive.
    EXPECT_EQ(pc::dos::resolve_existing("\\.."), "/");
}

TEST(DosPath, ParentOfTheCurrentDirectory) {
    ScratchDir s;
    s.file("world1.gtd", "x");
    s.dir("jap");
    ASSERT_EQ(chdir("jap"), 0);
    // A leading ".." has no earlier part to cancel, so it stays in the result.
    EXPECT_EQ(pc::dos::resolve_existing("..\\WORLD1.GTD"), "../world1.gtd");
    EXPECT_EQ(pc::dos::resolve_existing(".."), "..");
}

// With both spellings on disk an exact match wins. "Abc" matches neither exactly, and "ABC" is
// taken because 'A' (41h) sorts before 'a' (61h).
TEST(DosPath, ExactSpellingPreferred) {
    ScratchDir s;
    s.file("ABC", "upper");
    s.file("abc", "lower");
    EXPECT_EQ(pc::dos::resolve_existing("abc"), "abc");
    EXPECT_EQ(pc::dos::resolve_existing("ABC"), "ABC");
    EXPECT_EQ(pc::dos::resolve_existing("Abc"), "ABC"); // the first in byte order
}

// The directory part must exist and takes its host spelling, while the new name keeps the caller's
// letters: JAP\NEW.TXT gives "jap/NEW.TXT".
TEST(DosPath, ForCreateKeepsAMissingLastPart) {
    ScratchDir s;
    s.dir("jap");
    EXPECT_EQ(pc::dos::resolve_for_create("JAP\\NEW.TXT"), "jap/NEW.TXT");
    EXPECT_FALSE(pc::dos::resolve_for_create("NOPE\\NEW.TXT").has_value());
}

// Reads from the descriptor's present position until read gives 0 or an error, so a failed read
// looks like an early end. The descriptor stays open and the caller closes it.
std::string read_fd(int fd) {
    std::string out;
    char buffer[256];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    return out;
}

TEST(DosOpen, MissingFileIsCreatedEmpty) {
    ScratchDir s;
    pc::dos::OpenResult r = pc::dos::open_record_file("ENGLISH.QRY");
    ASSERT_GE(r.fd, 0);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.access, pc::dos::Access::read_write);
    close(r.fd);
    EXPECT_TRUE(std::filesystem::exists(s.path() + "/ENGLISH.QRY"));
    EXPECT_EQ(std::filesystem::file_size(s.path() + "/ENGLISH.QRY"), 0u);
}

TEST(DosOpen, ExistingFileOfOtherCaseIsOpenedNotCreated) {
    ScratchDir s;
    s.file("english.qry", "phrase");
    pc::dos::OpenResult r = pc::dos::open_record_file(".\\ENGLISH.QRY");
    ASSERT_GE(r.fd, 0);
    EXPECT_EQ(read_fd(r.fd), "phrase");
    close(r.fd);
    // Finding the upper-case name here would mean that the open had made a second file beside
    // english.qry.
    EXPECT_FALSE(std::filesystem::exists(s.path() + "/ENGLISH.QRY"));
}

// Permission bits decide the access that is left: 0444 ends as read_only, 0222 as write_only, and
// mode 0 leaves nothing to fall back to, giving error 75. Root passes over these bits, hence the
// skip.
TEST(DosOpen, FallsBackWhenAccessIsRefused) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
    ScratchDir s;
    s.file("ro.qry", "phrase", std::filesystem::perms(0444));
    s.file("wo.qry", "phrase", std::filesystem::perms(0222));
    pc::dos::OpenResult r = pc::dos::open_record_file("RO.QRY");
    ASSERT_GE(r.fd, 0);
    EXPECT_EQ(r.access, pc::dos::Access::read_only);
    EXPECT_EQ(read_fd(r.fd), "phrase");
    close(r.fd);
    r = pc::dos::open_record_file("WO.QRY");
    ASSERT_GE(r.fd, 0);
    EXPECT_EQ(r.access, pc::dos::Access::write_only);
    close(r.fd);
    s.file("none.qry", "phrase", std::filesystem::perms(0));
    EXPECT_EQ(pc::dos::open_record_file("NONE.QRY").error, 75);
}

TEST(DosOpen, RefusalsGiveTheirErrorNumbers) {
    ScratchDir s;
    s.dir("jap");
    s.file("world1.gtd");
    ASSERT_EQ(mkfifo("pipe.qry", 0666), 0);
    // The link leads to a character device, so the refusal has to come from what the name points
    // to.
    std::filesystem::create_symlink("/dev/null", s.path() + "/null.qry");
    // 76 is expected when the directory part or the drive cannot be resolved, 75 when the name is
    // reached but cannot be opened as a regular file.
    const std::pair<const char*, int> cases[] = {
        {"NOPE\\ENGLISH.QRY", 76}, // a missing directory
        {"WORLD1.GTD\\X", 76},     // a file where a directory should be
        {"D:ENGLISH.QRY", 76},     // no such drive
        {"JAP", 75},               // a directory as the name
        {".", 75},
        {"PIPE.QRY", 75}, // no regular file: reads would wait or fail
        {"NULL.QRY", 75},
    };
    for (const auto& [name, error] : cases) {
        pc::dos::OpenResult r = pc::dos::open_record_file(name);
        EXPECT_EQ(r.fd, -1) << name;
        EXPECT_EQ(r.error, error) << name;
    }
}

// A FIFO this user may only read: the read-only fallback must not wait for a writer.
TEST(DosOpen, AReadOnlyFifoIsRefusedWithoutWaiting) {
    ScratchDir s;
    ASSERT_EQ(mkfifo("ro.qry", 0444), 0);
    // The child may give up root below, and as another user it still needs search permission on
    // the scratch directory to reach the FIFO.
    ASSERT_EQ(chmod(s.path().c_str(), 0755), 0);
    pid_t child = fork();
    if (child == 0) {
        // Root may open anything for writing: the test runs as nobody then.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        // The default action of SIGALRM ends the process, so an open that blocks shows up in the
        // parent as a signalled child instead of hanging the test run.
        alarm(5);
        pc::dos::OpenResult r = pc::dos::open_record_file("RO.QRY");
        // _exit runs no destructors or exit handlers, so the child leaves the parent's ScratchDir
        // and the test framework's state alone.
        _exit(r.fd == -1 && r.error == 75 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status)) << "the open waited for a writer";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(DosOpen, NoFreeHandleIs75) {
    ScratchDir s;
    s.file("english.qry");
    // dup gives the lowest unused descriptor, so all those below it are in use. With 0, 1 and 2
    // open it gives 3.
    int lowest_free = dup(0);
    ASSERT_GE(lowest_free, 0);
    close(lowest_free);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit tight = old;
    // The soft limit is one above the highest descriptor allowed. A limit of 3 permits 0 to 2, all
    // taken, so the next open must fail.
    tight.rlim_cur = static_cast<rlim_t>(lowest_free);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    pc::dos::OpenResult r = pc::dos::open_record_file("ENGLISH.QRY");
    // The limit is put back before the expectations, so a failing one cannot leave the rest of the
    // process unable to open files.
    setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_EQ(r.fd, -1);
    EXPECT_EQ(r.error, 75);
}

std::vector<std::string> names(const std::vector<pc::dos::FindEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
}

// The pointer leads into the caller's vector and is good only while that vector lives unchanged.
// It is null when the name is not listed.
const pc::dos::FindEntry* entry(const std::vector<pc::dos::FindEntry>& entries,
                                const std::string& name) {
    for (const auto& e : entries)
        if (e.name == name) return &e;
    return nullptr;
}

// The attribute byte of a listed name, -1 when it is not listed.
int attr_of(const std::vector<pc::dos::FindEntry>& entries, const std::string& name) {
    const pc::dos::FindEntry* e = entry(entries, name);
    return e ? e->attr : -1;
}

// The tree mixes cases on purpose and holds two names with no 8.3 form, "toolongname" and "a.b.c",
// which must not appear in any listing. SAY.EXE has five bytes for the size check.
class DosFind : public ::testing::Test {
  protected:
    void SetUp() override {
        s.dir("jap");
        s.dir("JAPZ");
        s.dir("fr");
        s.dir("toolongname");
        s.file("SAY.EXE", "12345");
        s.file("english.qry");
        s.file("readme");
        s.file("ab");
        s.file("a.b.c");
    }
    ScratchDir s;
};

TEST_F(DosFind, LanguagePatternListsShortNamesDotsFirst) {
    auto found = pc::dos::find_all(".\\???", attr_directory);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(names(*found), (std::vector<std::string>{".", "..", "AB", "FR", "JAP"}));
    EXPECT_EQ(attr_of(*found, "."), attr_directory);
    EXPECT_EQ(attr_of(*found, "JAP"), attr_directory);
    EXPECT_EQ(attr_of(*found, "AB"), attr_archive);
}

// Files and directories are sorted together by their DOS names, after the two dot entries.
TEST_F(DosFind, EverythingInNameOrder) {
    auto found = pc::dos::find_all("*.*", attr_directory);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(names(*found), (std::vector<std::string>{".", "..", "AB", "ENGLISH.QRY", "FR", "JAP",
                                                       "JAPZ", "README", "SAY.EXE"}));
    ASSERT_NE(entry(*found, "SAY.EXE"), nullptr);
    EXPECT_EQ(entry(*found, "SAY.EXE")->size, 5u);
}

// Without the directory bit the dot entries go too, since they are directories themselves.
TEST_F(DosFind, OrdinaryFilesOnlyWithoutTheDirectoryBit) {
    auto found = pc::dos::find_all("*.*", 0);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(names(*found), (std::vector<std::string>{"AB", "ENGLISH.QRY", "README", "SAY.EXE"}));
}

// The host now has both "japz" and "JAPZ". Each spelling lists only its own directory, so the
// first search sees just 12JAP.V9. In the second, 112jap.v8 fails at its second character and
// 12jap.txt at its extension.
TEST_F(DosFind, PatternInAnotherDirectory) {
    s.file("japz/12jap.voc");
    s.file("japz/12jap.v8");
    s.file("japz/112jap.v8");
    s.file("japz/12jap.txt");
    // The directory part is resolved case-insensitively; the exact "JAPZ" is preferred.
    s.file("JAPZ/12JAP.V9");
    auto found = pc::dos::find_all("JAPZ\\12JAP.V*", attr_directory);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(names(*found), (std::vector<std::string>{"12JAP.V9"}));
    found = pc::dos::find_all("japz/12JAP.V*", 0);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(names(*found), (std::vector<std::string>{"12JAP.V8", "12JAP.VOC"}));
}

// "ab" and "Ab" are two host files with the one DOS name AB, and the listing must not give it
// twice.
TEST_F(DosFind, NamesDifferingInCaseShowOnce) {
    s.file("Ab");
    auto found = pc::dos::find_all("AB", 0);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(names(*found), (std::vector<std::string>{"AB"}));
}

// A file the user may not write is read-only; a directory stays plain 10h, which is what
// listings take for a directory.
TEST_F(DosFind, NotWritableFilesAreReadOnly) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write anything";
    std::filesystem::permissions(s.path() + "/ab", std::filesystem::perms(0444));
    std::filesystem::permissions(s.path() + "/fr", std::filesystem::perms(0555));
    auto found = pc::dos::find_all("???", attr_directory);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(attr_of(*found, "AB"), attr_archive | attr_read_only);
    EXPECT_EQ(attr_of(*found, "FR"), attr_directory);
    EXPECT_EQ(attr_of(*found, "JAP"), attr_directory);
}

// A missing directory gives no value at all, while a directory without a match gives an empty
// list. Callers can tell the two apart.
TEST_F(DosFind, MissingDirectoryAndNoMatch) {
    EXPECT_FALSE(pc::dos::find_all("NOPE\\*.*", attr_directory).has_value());
    auto found = pc::dos::find_all("????.XYZ", attr_directory);
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(found->empty());
}

TEST(DosFindRoot, NoDotEntriesInTheRoot) {
    auto found = pc::dos::find_all("C:\\*.*", attr_directory);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(entry(*found, "."), nullptr);
    EXPECT_EQ(entry(*found, ".."), nullptr);
    const pc::dos::FindEntry* usr = entry(*found, "USR");
    ASSERT_NE(usr, nullptr);
    EXPECT_TRUE(usr->attr & attr_directory);
}

TEST(DosCurrentDirectory, UpperCaseWithBackslashes) {
    ScratchDir s;
    s.dir("sub/Deeper");
    ASSERT_EQ(chdir("sub/Deeper"), 0);
    // Drops the leading slash, as the DOS form has none: /tmp/x becomes TMP\X. For the root this
    // leaves an empty string, as checked below.
    std::string expected = pc::dos::upper_ascii(s.path().substr(1));
    for (char& c : expected)
        if (c == '/') c = '\\';
    EXPECT_EQ(pc::dos::current_directory(), expected + "\\SUB\\DEEPER");
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(pc::dos::current_directory(), "");
    EXPECT_EQ(pc::dos::current_drive(), 'C');
}

TEST(DosFreeSpace, WithinTheDrive) {
    ScratchDir s;
    struct statvfs fs {};
    ASSERT_EQ(statvfs(".", &fs), 0);
    std::uint64_t free = pc::dos::free_bytes();
    EXPECT_GT(free, 0u);
    // f_blocks counts units of f_frsize bytes, so the product is the size of the whole file
    // system. It is widened to 64 bits before multiplying.
    EXPECT_LE(free, static_cast<std::uint64_t>(fs.f_blocks) * fs.f_frsize);
}

} // namespace
