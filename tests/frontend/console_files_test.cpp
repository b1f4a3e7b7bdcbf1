// The record file and the directory listing, on files the tests make.
#include "tests/frontend/console_fixture.h"
#include "tests/support/prerequisite.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

using console::Text;
using console_test::fresh_console;
using console_test::screen_row;
using console_test::trimmed_row;

Text record(int n) {
    Text r = "phrase " + std::to_string(n);
    r.resize(75, ' ');
    return r;
}

Text records(int n) {
    Text all;
    for (int i = 1; i <= n; ++i) all += record(i);
    return all;
}

// The front end's count: read until the end-of-file test says a read came short.
int count_records() {
    int k = 1;
    while (!console::at_end_of_file(1)) {
        console::get_record(1, static_cast<float>(k));
        k = k + 1;
    }
    return k - 2;
}

TEST(RecordFile, MissingFileIsCreatedEmpty) {
    fresh_console();
    test_support::ScratchDir dir;
    Text bound;
    console::open_record_file("R", 1, "english.qry", 75, bound);
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/english.qry"));
    EXPECT_FALSE(console::at_end_of_file(1)); // false right after the open
    EXPECT_EQ(count_records(), 0);
    console::get_record(1, 1);
    EXPECT_EQ(bound, Text(75, '\0'));
    EXPECT_TRUE(console::at_end_of_file(1));
    console::close_all_files();
}

TEST(RecordFile, WholeRecordsAndAPartialOne) {
    fresh_console();
    test_support::ScratchDir dir;
    dir.file("ENGLISH.QRY", records(10) + Text(40, 'z'));
    Text bound;
    console::open_record_file("r", 1, "english.qry", 75, bound); // both cases match
    EXPECT_EQ(count_records(), 10);
    console::get_record(1, 11);
    EXPECT_EQ(bound, Text(40, 'z') + Text(35, '\0'));
    EXPECT_TRUE(console::at_end_of_file(1));
    console::get_record(1, 3);
    EXPECT_EQ(bound, record(3));
    EXPECT_FALSE(console::at_end_of_file(1));
    // Record numbers are rounded, halves to even.
    console::get_record(1, 2.5f);
    EXPECT_EQ(bound, record(2));
    console::get_record(1, 3.5f);
    EXPECT_EQ(bound, record(4));
    console::get_record(1, 500);
    EXPECT_EQ(bound, Text(75, '\0'));
    EXPECT_EQ(console::state().channels.at(1).current_record, 500);
    console::close_all_files();
    EXPECT_TRUE(console::state().channels.empty());
}

// What a count leaves behind: the count, the bound text, the record read last and the
// end-of-file state.
struct CountEnd {
    int count = 0;
    Text bound;
    std::int32_t current_record = 0;
    bool short_read = false;
    bool operator==(const CountEnd&) const = default;
};

CountEnd count_end(int count, const Text& bound) {
    const console::RecordChannel& c = console::state().channels.at(1);
    return {count, bound, c.current_record, c.short_read};
}

// The count from the size against the count record by record, on every kind of file the
// front end opens: each on a fresh channel, ending in the same state.
TEST(RecordFile, CountFromTheSizeEndsAsTheRecordByRecordCount) {
    struct Case {
        const char* what;
        Text contents;
    };
    const Case cases[] = {
        {"empty", ""},
        {"one byte", "x"},
        {"one byte short of a record", Text(74, 'a')},
        {"one record", record(1)},
        {"ten records", records(10)},
        {"ten records and a partial one", records(10) + Text(40, 'z')},
        {"a hundred records and all but a byte of one", records(100) + Text(74, 'q')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_console();
        test_support::ScratchDir dir;
        dir.file("english.qry", c.contents);
        Text bound;
        console::open_record_file("R", 1, "english.qry", 75, bound);
        const CountEnd by_records = count_end(count_records(), bound);
        console::close_all_files();

        console::open_record_file("R", 1, "english.qry", 75, bound);
        const int whole = console::whole_records(1);
        EXPECT_EQ(whole, static_cast<int>(c.contents.size() / 75));
        EXPECT_EQ(count_end(whole, bound), by_records);
        EXPECT_TRUE(console::at_end_of_file(1));
        console::close_all_files();
    }
}

// At the last count a single-precision record number steps through one by one the size
// answers; one record more and the count is left to the loop. The file is sparse.
TEST(RecordFile, CountFromTheSizeStopsWhereSinglesStopCountingByOne) {
    const long long limit = (1LL << 24) - 1; // records; the loop reads record limit + 1
    for (long long records_in_file : {limit, limit + 1}) {
        SCOPED_TRACE(records_in_file);
        fresh_console();
        test_support::ScratchDir dir;
        dir.file("english.qry", "");
        const std::string path = dir.path() + "/english.qry";
        std::filesystem::resize_file(path, static_cast<std::uintmax_t>(records_in_file * 75 + 9));
        Text bound;
        console::open_record_file("R", 1, "english.qry", 75, bound);
        const int whole = console::whole_records(1);
        if (records_in_file == limit) {
            EXPECT_EQ(whole, limit);
            // The end the loop reaches: its last whole record reads whole, the next one short.
            const CountEnd fast = count_end(whole, bound);
            console::get_record(1, static_cast<float>(limit));
            EXPECT_FALSE(console::at_end_of_file(1));
            console::get_record(1, static_cast<float>(limit + 1));
            EXPECT_EQ(count_end(whole, bound), fast);
            EXPECT_EQ(bound, Text(75, '\0'));
        } else {
            EXPECT_EQ(whole, -1);
            EXPECT_FALSE(console::at_end_of_file(1)); // untouched, as right after the open
        }
        console::close_all_files();
    }
}

// The file mounted over itself read-only, in a mount namespace of this test process alone:
// the refusal that even a privileged user meets.
bool mount_read_only(const std::string& path) {
    return unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

TEST(RecordFile, ReadOnlyFileOpensAndReads) {
    fresh_console();
    test_support::ScratchDir dir;
    dir.file("english.qry", records(3), std::filesystem::perms(0444));
    std::string path = dir.path() + "/english.qry";
    // Permission bits refuse nothing to root; a read-only mount does.
    bool mounted = geteuid() == 0 && mount_read_only(path);
    REQUIRE_PREREQUISITE(geteuid() != 0 || mounted) << "no private mount namespace here";
    Text bound;
    console::open_record_file("R", 1, "english.qry", 75, bound);
    EXPECT_EQ(console::state().channels.at(1).access, pc::dos::Access::read_only);
    EXPECT_EQ(count_records(), 3);
    console::get_record(1, 2);
    EXPECT_EQ(bound, record(2));
    console::close_all_files();
    if (mounted) umount2(path.c_str(), MNT_DETACH);
}

TEST(RecordFileDeath, BadRecordNumbers) {
    for (float r : {0.0f, -4.0f, 0.4f}) {
        SCOPED_TRACE(r);
        fresh_console();
        test_support::ScratchDir dir;
        dir.file("english.qry", records(2));
        Text bound;
        console::open_record_file("R", 1, "english.qry", 75, bound);
        console::move_cursor(5, 1);
        EXPECT_EXIT(console::get_record(1, r), testing::ExitedWithCode(0), "");
        EXPECT_EQ(trimmed_row(6), "Bad record number in TestBody");
        console::close_all_files();
    }
}

TEST(RecordFileDeath, OpenErrors) {
    struct OpenCase {
        const char* mode;
        const char* name;
        bool open_first;
        const char* message;
    };
    const OpenCase cases[] = {
        {"X", "english.qry", false, "Bad file mode"},
        {"", "english.qry", false, "Bad file mode"},
        {"I", "english.qry", false, "Bad file mode"},
        {"R", "english.qry", true, "File already open"},
        {"R", "NODIR\\english.qry", false, "Path not found"},
        {"R", "ADIR", false, "Path/File access error"},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.message);
        fresh_console();
        test_support::ScratchDir dir;
        dir.dir("adir");
        Text bound, other;
        if (c.open_first) console::open_record_file("R", 1, "english.qry", 75, other);
        console::move_cursor(5, 1);
        EXPECT_EXIT(console::open_record_file(c.mode, 1, c.name, 75, bound),
                    testing::ExitedWithCode(0), "");
        EXPECT_EQ(trimmed_row(6), Text(c.message) + " in TestBody");
        // A mode that cannot bind a record opens nothing: no file was made.
        if (!c.open_first) {
            EXPECT_FALSE(std::filesystem::exists(dir.path() + "/english.qry"));
        }
        console::close_all_files();
    }
}

// The heading of the listing: the drive and the current directory as DOS names it.
Text heading() {
    return "C:\\" + pc::dos::current_directory();
}

const std::regex bytes_free("^ [0-9]+ Bytes free$");

TEST(Listing, FourEntriesFillOneRow) {
    console::ConsoleState& s = fresh_console();
    test_support::ScratchDir dir;
    dir.dir("jap");
    dir.dir("FR");
    dir.dir("JAPZ");           // four characters: no match
    dir.file("SAY.EXE", "MZ"); // an extension: no match
    console::clear_screen();
    console::list_files(".\\???");
    EXPECT_EQ(trimmed_row(1), heading());
    // "." and ".." of a subdirectory match "???" as well.
    EXPECT_EQ(screen_row(2), Text("        .   <DIR> ") + "        ..  <DIR> " +
                                 "FR          <DIR> " + "JAP         <DIR> " + Text(8, ' '));
    EXPECT_EQ(trimmed_row(3), "");
    EXPECT_TRUE(std::regex_match(trimmed_row(4), bytes_free)) << trimmed_row(4);
    EXPECT_EQ(s.row * 100 + s.column, 501);
}

TEST(Listing, FifthEntryStandsAloneOnTheNextRow) {
    fresh_console();
    test_support::ScratchDir dir;
    dir.dir("jap");
    dir.dir("FR");
    dir.file("ABC", "");
    console::clear_screen();
    console::list_files(".\\???");
    EXPECT_EQ(screen_row(2).substr(0, 18), "        .   <DIR> ");
    EXPECT_EQ(screen_row(2).substr(54, 18), "FR          <DIR> ");
    EXPECT_EQ(trimmed_row(3), "JAP         <DIR>");
    EXPECT_TRUE(std::regex_match(trimmed_row(4), bytes_free)) << trimmed_row(4);
    // ABC is a file: listed with six blanks, in name order after the two dots.
    EXPECT_EQ(screen_row(2).substr(36, 18), "ABC               ");
}

TEST(ListingDeath, NoMatchReportsFileNotFoundAfterTheHeading) {
    fresh_console();
    test_support::ScratchDir dir;
    dir.file("english.qry", "");
    console::clear_screen();
    EXPECT_EXIT(console::list_files(".\\*.XYZ"), testing::ExitedWithCode(0), "");
    EXPECT_EQ(trimmed_row(1), heading());
    EXPECT_EQ(trimmed_row(3), "File not found in TestBody");
}

} // namespace
