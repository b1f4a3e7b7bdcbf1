/*
 * Feeds small TIFF files, mostly built in memory, to read_picture_directory and compares three
 * things: the outcome, the TiffInfo it fills and the text it prints. The helper read takes bytes
 * through a temporary file and a captured output stream, with the tag dump on or off, and
 * dump_line spells the text expected for one entry. Without the dump, unrecognised tags are
 * reported; with it, each entry gives one dump line instead. One test compares that dump with
 * tiffdump's view of the same file, and the last one reads a sample from disk. Several tests rely
 * on bytes past the end of the file reading as 0xFF.
 */
#include "tests/support/prerequisite.h"
#include "tests/viewer/support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <unistd.h>

using namespace tiffw;

namespace {

struct Read {
    DirectoryOutcome outcome;
    TiffInfo tiff;
    std::string messages;
};

// Runs the directory reader once on a fresh ViewerState, so nothing carries over from one call to
// the next.
Read read(const Bytes& bytes, bool show_tags = false) {
    vtest::Capture cap;
    ViewerState v;
    v.out = cap.stream;
    v.show_tags = show_tags ? 1 : 0;
    std::FILE* f = vtest::file_of(bytes);
    // Braced initialisers are evaluated from left to right, so v.tiff is copied only after
    // read_picture_directory has filled it. With the two swapped, every test would see the start
    // values.
    Read r{read_picture_directory(v, f), v.tiff, {}};
    std::fclose(f);
    r.messages = cap.text();
    return r;
}

// The caller passes the hexadecimal text by hand, so a test states both forms of the value: offset
// -1 goes with "FFFFFFFF". The name is padded to 20 columns and the blank before the newline
// belongs to the line, as whole messages are compared.
std::string dump_line(const char* name, int type, long length, long offset, const char* hex) {
    char line[200];
    std::snprintf(line, sizeof line, "tag:%-20s  type:%d  length:%ld  offset:%ld (%sH) \n", name,
                  type, length, offset, hex);
    return line;
}

TEST(ReadNumbers, BothByteOrdersAndBytesPastTheEndReadAs0xFF) {
    struct Case {
        std::uint16_t order;
        std::uint16_t u16;
        std::uint32_t u32; // the last three bytes and one past the end
    } cases[] = {{order_little, 0x3412, 0xFF9A7856u},
                 {order_big, 0x1234, 0x56789AFFu},
                 {0, 0x1234, 0x56789AFFu}}; // the start value reads big-endian
    for (const Case& c : cases) {
        TiffInfo t;
        t.byte_order = c.order;
        std::FILE* f = vtest::file_of({0x12, 0x34, 0x56, 0x78, 0x9A});
        // The four reads share one file position, so their order matters. The first takes 12 34,
        // the second takes 56 78 9A and one 0xFF, and the last two start at the end of the file,
        // where both byte orders give the same value.
        EXPECT_EQ(read_u16(t, f), c.u16) << c.order;
        EXPECT_EQ(read_u32(t, f), c.u32) << c.order;
        EXPECT_EQ(read_u32(t, f), 0xFFFFFFFFu) << c.order;
        EXPECT_EQ(read_u16(t, f), 0xFFFFu) << c.order;
        std::fclose(f);
    }
}

TEST(BytesForWidth, WholeBytesRoundedUp) {
    // 157 bits need 19.6 bytes and so give 20. The 65535 case catches a sum done in 16 bits: 65535
    // + 7 would wrap to 6 and give 0 instead of 8192.
    const std::pair<std::uint16_t, std::uint16_t> cases[] = {
        {0, 0}, {1, 1}, {8, 1}, {9, 2}, {157, 20}, {640, 80}, {65535, 8192}};
    for (auto [width, bytes] : cases) EXPECT_EQ(bytes_for_width(width), bytes) << width;
}

#ifdef VIEWER_TIFFDUMP
// libtiff's reading of a file (tiffdump): the entries of its first directory, in file order.
struct DumpedEntry {
    std::string name; // libtiff's name, or the number alone for a tag it does not know
    unsigned tag = 0, type = 0;
    long count = 0, value = 0;
};

// Gives an empty list when the command can't be started. The path goes into a shell command
// unquoted, so it must hold no blanks or shell characters; the mkstemp name used below meets that.
std::vector<DumpedEntry> tiffdump_entries(const std::string& path) {
    std::vector<DumpedEntry> entries;
    const std::string command = std::string(VIEWER_TIFFDUMP) + " " + path + " 2>/dev/null";
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return entries;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) {
        // "Name (256) SHORT (3) 1<640>" or "260 (0x104) SHORT (3) 1<780>"
        char name[64], type_name[32], number[32];
        unsigned type = 0;
        long count = 0, value = 0;
        // Only a line that yields all six items is an entry; the rest of tiffdump's output is
        // skipped. Of an entry with several values, just the first one after the "<" would be
        // taken.
        if (std::sscanf(buf, "%63s (%31[^)]) %31s (%u) %ld<%ld>", name, number, type_name, &type,
                        &count, &value) != 6)
            continue;
        DumpedEntry e{name, 0, type, count, value};
        // The tag number stands in a different place in the two forms: "ImageWidth (256)" has it
        // in the brackets, "260 (0x104)" has it first. Base 0 lets strtoul take decimal and 0x
        // numbers alike.
        e.tag = static_cast<unsigned>(
            std::strtoul(name[0] >= '0' && name[0] <= '9' ? name : number, nullptr, 0));
        entries.push_back(e);
    }
    pclose(p);
    return entries;
}
#endif

// The dump (-v) of a file with an entry for every tag from 254 to 305 and two that no table
// has, checked against libtiff's own reading of the same file: the same entries in the same
// order with the same type, count and value, and each name the one libtiff gives that tag.
TEST(TagDump, EveryTagAsLibtiffReadsIt) {
#ifndef VIEWER_TIFFDUMP
    REQUIRE_PREREQUISITE(false) << "tiffdump (libtiff-tools) was not found when configuring";
#else
    // Tags 0 and 65535 come first, out of numeric order, so the comparison also shows that file
    // order is kept.
    std::vector<RawEntry> entries;
    for (std::uint16_t tag : {std::uint16_t{0}, std::uint16_t{65535}})
        entries.push_back(short_entry(false, tag, 7));
    // Odd tags are LONG and even ones SHORT, each with three times its tag as value: 256 holds 768
    // and 257 holds 771. An entry mixed up with its neighbour would therefore show. The largest
    // value, 915, stays below 32768, where the dump of a SHORT would turn negative.
    for (unsigned tag = 254; tag <= 305; ++tag)
        entries.push_back(tag % 2 ? long_entry(false, static_cast<std::uint16_t>(tag), tag * 3)
                                  : short_entry(false, static_cast<std::uint16_t>(tag),
                                                static_cast<std::uint16_t>(tag * 3)));
    const Bytes bytes = directory_file(false, entries);
    char path[] = "/tmp/viewer-tags-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // mkstemp is needed only for a unique name; write_file opens the path again by itself.
    close(fd);
    write_file(path, bytes);
    const std::vector<DumpedEntry> theirs = tiffdump_entries(path);
    // Removed before the ASSERT below, which leaves the test at once when it fails and would
    // otherwise leave the file behind.
    std::remove(path);
    ASSERT_EQ(theirs.size(), entries.size()) << "tiffdump read another directory";

    const Read ours = read(bytes, true);
    // The dump prints one line for each entry, so after splitting, lines[i] belongs to entry i and
    // can be set beside theirs[i].
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = ours.messages.find('\n', at)) != std::string::npos;
         at = end + 1)
        lines.push_back(ours.messages.substr(at, end - at));
    ASSERT_GE(lines.size(), entries.size());

    // Where this program's dump spells a tag otherwise than libtiff does.
    const std::map<std::string, std::string> own_spelling = {
        {"SubFileType", "NewSubfileType"},          {"OldSubFileType", "SubfileType"},
        {"Photometric", "PhotometricInterp"},       {"Threshholding", "Thresholding"},
        {"ImageDescription", "ImagDescription"},    {"PlanarConfig", "PlanarConfiguration"},
        {"TransferFunction", "ColorResponseCurves"}};
    int named = 0;
    for (std::size_t i = 0; i < theirs.size(); ++i) {
        const DumpedEntry& t = theirs[i];
        char name[32] = "";
        int type = 0;
        long length = 0, offset = 0;
        // A blank in the format matches any run of blanks, which absorbs the padding after the
        // name. The hexadecimal part is not compared here.
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "tag:%31s type:%d length:%ld offset:%ld", name,
                              &type, &length, &offset),
                  4)
            << lines[i];
        EXPECT_EQ(static_cast<unsigned>(type), t.type) << lines[i];
        EXPECT_EQ(length, t.count) << lines[i];
        EXPECT_EQ(offset, t.value) << lines[i];
        const bool known_to_libtiff = !(t.name[0] >= '0' && t.name[0] <= '9');
        const auto spelled = own_spelling.find(t.name);
        const std::string libtiff_name = spelled != own_spelling.end() ? spelled->second : t.name;
        // A tag libtiff does not know is BadTag here too; one this program names is named
        // as libtiff names it.
        if (!known_to_libtiff) {
            EXPECT_STREQ(name, "BadTag") << "tag " << t.tag;
        }
        // A tag that libtiff names may still be BadTag in this dump, as Software (305) is, so such
        // a tag passes without a check of its name.
        if (std::string(name) != "BadTag") {
            ++named;
            EXPECT_EQ(name, libtiff_name) << "tag " << t.tag;
        }
    }
    // Since the loop lets BadTag pass for tags libtiff knows, only this count notices a name that
    // has dropped out of the dump's table.
    EXPECT_EQ(named, 38) << "the dump names 38 tags";
#endif
}

TEST(Header, Outcomes) {
    // A version of 0 in a case means that the reader stopped at the mark and never read the
    // version. After a mark alone, the version comes from past the end and is 0xFFFF; the bytes 00
    // 2A read little-endian are 0x2A00, or 10752.
    struct Case {
        const char* what;
        Bytes bytes;
        DirectoryOutcome outcome;
        std::uint16_t version;
    } cases[] = {
        {"empty file", {}, DirectoryOutcome::not_tiff, 0},
        {"mark only", {0x49, 0x49}, DirectoryOutcome::bad_version, 65535},
        {"little-endian 00 2A",
         {0x49, 0x49, 0x00, 0x2A, 8, 0, 0, 0, 0, 0},
         DirectoryOutcome::bad_version,
         10752},
        {"big-endian 00 2A",
         {0x4D, 0x4D, 0x00, 0x2A, 0, 0, 0, 8, 0, 0},
         DirectoryOutcome::directory_read,
         42},
        {"little-endian 2A 00",
         {0x49, 0x49, 0x2A, 0x00, 8, 0, 0, 0, 0, 0},
         DirectoryOutcome::directory_read,
         42},
        {"mixed mark", {0x49, 0x4D, 0x2A, 0x00}, DirectoryOutcome::not_tiff, 0},
        {"a PNG", {0x89, 'P', 'N', 'G'}, DirectoryOutcome::not_tiff, 0},
    };
    for (const Case& c : cases) {
        const Read r = read(c.bytes);
        EXPECT_EQ(r.outcome, c.outcome) << c.what;
        EXPECT_EQ(r.tiff.version, c.version) << c.what;
        EXPECT_EQ(r.messages, "") << c.what;
    }
    // In an empty file the mark itself is read past the end, so byte_order holds 0xFFFF, which is
    // neither of the two valid marks.
    EXPECT_EQ(read({}).tiff.byte_order, 0xFFFF);
}

TEST(Directory, ZeroEntriesKeepTheStartValues) {
    // Without data the directory follows the 8-byte header directly, hence the offset of 8 below.
    const Read r = read(directory_file(true, {}));
    ASSERT_EQ(r.outcome, DirectoryOutcome::directory_read);
    EXPECT_EQ(r.tiff.entry_count, 0);
    EXPECT_EQ(r.tiff.compression, 1);
    EXPECT_EQ(r.tiff.photometric, 0);
    EXPECT_EQ(r.tiff.image_width, 0);
    EXPECT_EQ(r.tiff.strip_offsets, 0u);
    EXPECT_EQ(r.tiff.directory_offset, 8u);
}

TEST(Directory, OffsetPastTheEndReads65535EntriesOf0xFF) {
    Bytes b = {0x49, 0x49, 0x2A, 0x00, 0x00, 0x10, 0x00, 0x00}; // directory at 4096
    const Read quiet = read(b);
    ASSERT_EQ(quiet.outcome, DirectoryOutcome::directory_read);
    EXPECT_EQ(quiet.tiff.entry_count, 65535);
    std::string want;
    // Each entry's tag reads as 0xFFFF and is printed as a signed 16-bit number, -1. It matches no
    // known tag, so the width, length and strip fields keep their start values.
    for (int i = 0; i < 65535; ++i) want += "Unrecognized Tag -1\n";
    EXPECT_EQ(quiet.messages, want);
    EXPECT_EQ(quiet.tiff.image_width, 0);
    EXPECT_EQ(quiet.tiff.image_length, 0);
    EXPECT_EQ(quiet.tiff.strip_offsets, 0u);

    // With the dump on, the "Unrecognized Tag" messages are gone: the comparison is with the whole
    // text, and it holds dump lines alone.
    const Read dumped = read(b, true);
    std::string lines;
    const std::string line = dump_line("BadTag", -1, -1, -1, "FFFFFFFF");
    for (int i = 0; i < 65535; ++i) lines += line;
    EXPECT_EQ(dumped.messages, lines);
}

// 77 bytes that ask for 65535 entries: five whole ones, seven bytes of a sixth, and then the
// end of the file, where every entry reads as twelve bytes of 0xFF.
TEST(Directory, EntriesThatRunPastTheEndOfTheFile) {
    Bytes b = directory_file(false, {short_entry(false, 256, 640), short_entry(false, 257, 480),
                                     long_entry(false, 273, 8), short_entry(false, 306, 1),
                                     short_entry(false, 262, 1), short_entry(false, 259, 1)});
    // The file has no data, so the count sits right behind the header at bytes 8 and 9.
    b[8] = b[9] = 0xFF; // the entry count
    // 8 bytes of header, 2 of count and five entries of 12 make 70, and 7 more make 77.
    b.resize(77);       // 7 bytes of the Compression entry: tag, type, 3 bytes of its count
    const Read quiet = read(b);
    EXPECT_EQ(quiet.tiff.image_width, 640);
    EXPECT_EQ(quiet.tiff.image_length, 480);
    EXPECT_EQ(quiet.tiff.strip_offsets, 8u);
    EXPECT_EQ(quiet.tiff.photometric, 1);
    EXPECT_EQ(quiet.tiff.compression, 65535) << "the value field read past the end";
    std::string want = "Unrecognized Tag 306\n";
    // 65535 entries less the six that begin inside the file leave 65529. Compression is among the
    // six and is accepted quietly, although its value is read past the end.
    for (int i = 0; i < 65529; ++i) want += "Unrecognized Tag -1\n";
    EXPECT_EQ(quiet.messages, want);

    const Read dumped = read(b, true);
    // The cut entry has the count bytes 01 00 00 from the file and one 0xFF from past its end,
    // giving 0xFF000001, which prints as -16777215 in a signed 32-bit number.
    std::string lines =
        dump_line("ImageWidth", 3, 1, 640, "280") + dump_line("ImageLength", 3, 1, 480, "1E0") +
        dump_line("StripOffsets", 4, 1, 8, "8") + dump_line("BadTag", 3, 1, 1, "1") +
        dump_line("PhotometricInterp", 3, 1, 1, "1") +
        dump_line("Compression", 3, 0xFF000001 - 0x100000000, -1, "FFFFFFFF");
    const std::string past_the_end = dump_line("BadTag", -1, -1, -1, "FFFFFFFF");
    for (int i = 0; i < 65529; ++i) lines += past_the_end;
    EXPECT_EQ(dumped.messages, lines);
    EXPECT_EQ(dumped.tiff.compression, 65535);
}

TEST(Directory, DumpLineOfTheWidthExample) {
    const Read r = read(directory_file(false, {short_entry(false, 256, 640)}), true);
    // Written out in full instead of through dump_line, so that a slip in that helper's format
    // can't hide the same slip in the program.
    EXPECT_EQ(r.messages, "tag:ImageWidth            type:3  length:1  offset:640 (280H) \n");
    EXPECT_EQ(r.tiff.image_width, 640);
    EXPECT_EQ(r.tiff.bytes_per_row, 80);
}

TEST(Directory, EntriesAndTheirEffects) {
    // Each case is a file with a single entry. check looks at the fields after the run with the
    // dump on; the second run, without it, compares only the printed text.
    struct Case {
        const char* what;
        bool big_endian;
        RawEntry entry;
        std::string dump;  // the dump line
        std::string quiet; // what is printed without the dump
        void (*check)(const TiffInfo&);
    };
    const Case cases[] = {
        {"SHORT 40000 sign-extends in the dump", false, short_entry(false, 256, 40000),
         dump_line("ImageWidth", 3, 1, 40000 - 65536, "FFFF9C40"), "",
         [](const TiffInfo& t) {
             // The dump shows the 16 bits as signed, 40000 - 65536 = -25536, while the stored
             // width stays unsigned and gives 40000 / 8 = 5000 bytes per row.
             EXPECT_EQ(t.image_width, 40000);
             EXPECT_EQ(t.bytes_per_row, 5000);
         }},
        {"LONG width 65536 keeps its low half", true, long_entry(true, 256, 65536),
         dump_line("ImageWidth", 4, 1, 65536, "10000"), "",
         [](const TiffInfo& t) {
             EXPECT_EQ(t.image_width, 0);
             EXPECT_EQ(t.bytes_per_row, 0);
         }},
        {"LONG width 65536 + 4464", false, long_entry(false, 256, 65536 + 4464),
         dump_line("ImageWidth", 4, 1, 70000, "11170"), "",
         [](const TiffInfo& t) {
             // 70000 is 0x11170; its low half 0x1170 is 4464, and 4464 / 8 = 558. The row size
             // follows from the cut width, not from the 70000 shown in the dump.
             EXPECT_EQ(t.image_width, 4464);
             EXPECT_EQ(t.bytes_per_row, 558);
         }},
        {"big-endian SHORT StripOffsets of count 1", true, short_entry(true, 273, 300),
         dump_line("StripOffsets", 3, 1, 300, "12C"), "",
         [](const TiffInfo& t) {
             // A single SHORT stands in the first two bytes of the value field, here 01 2C 00 00.
             // Read as one 32-bit number it would be 0x012C0000 instead of 300.
             EXPECT_EQ(t.strip_count, 1u);
             EXPECT_EQ(t.strip_offsets, 300u);
         }},
        {"little-endian SHORT StripOffsets of count 1", false, short_entry(false, 273, 300),
         dump_line("StripOffsets", 3, 1, 300, "12C"), "",
         [](const TiffInfo& t) {
             EXPECT_EQ(t.strip_count, 1u);
             EXPECT_EQ(t.strip_offsets, 300u);
         }},
        {"LONG StripOffsets of count 3", true, offset_entry(true, 273, LONG, 3, 0x12345),
         dump_line("StripOffsets", 4, 3, 0x12345, "12345"), "",
         [](const TiffInfo& t) {
             // The offset is recorded without being followed: this file is 26 bytes long and ends
             // far before 0x12345.
             EXPECT_EQ(t.strip_count, 3u);
             EXPECT_EQ(t.strip_offsets, 0x12345u);
         }},
        {"big-endian SHORT StripByteCounts table: the whole offset", true,
         offset_entry(true, 279, SHORT, 10, 0x00012345),
         dump_line("StripByteCounts", 3, 10, 0x12345, "12345"), "",
         [](const TiffInfo& t) {
             // Ten SHORTs take 20 bytes and can't fit in the field, so the field is a 32-bit
             // offset despite the type. Taking only its first two bytes, as for a single SHORT,
             // would give 1.
             EXPECT_EQ(t.strip_byte_counts, 0x12345u);
             EXPECT_EQ(t.byte_count_table.type, SHORT);
             EXPECT_EQ(t.byte_count_table.count, 10u);
             EXPECT_FALSE(t.byte_count_table.in_field);
         }},
        {"SHORT StripOffsets of count 70000", false, offset_entry(false, 273, SHORT, 70000, 4000),
         dump_line("StripOffsets", 3, 70000, 4000, "FA0"), "",
         [](const TiffInfo& t) { EXPECT_EQ(t.strip_count, 70000u); }},
        {"StripOffsets of an undefined type, count 70000: the low half of the count", false,
         offset_entry(false, 273, 0, 70000, 0x00051234),
         dump_line("StripOffsets", 0, 70000, 0x1234, "1234"), "",
         [](const TiffInfo& t) {
             // Both numbers are cut to 16 bits: the count 70000 becomes 4464 and the value 0x51234
             // becomes 0x1234. The dump line still shows the full count.
             EXPECT_EQ(t.strip_count, 70000u - 65536u);
             EXPECT_EQ(t.strip_offsets, 0x1234u);
         }},
        {"big-endian ASCII entry: the whole offset", true, offset_entry(true, 269, ASCII, 22, 3202),
         dump_line("DocumentName", 2, 22, 3202, "C82"), "", [](const TiffInfo&) {}},
        {"LONG NewSubfileType 0x00010001", false, long_entry(false, 254, 0x00010001),
         dump_line("NewSubfileType", 4, 1, 0x00010001, "10001"), "",
         [](const TiffInfo& t) { EXPECT_EQ(t.new_subfile_type, 1u); }},
        {"LONG RowsPerStrip", false, long_entry(false, 278, 0x00020003),
         dump_line("RowsPerStrip", 4, 1, 0x00020003, "20003"), "",
         [](const TiffInfo& t) { EXPECT_EQ(t.rows_per_strip, 0x00020003u); }},
        {"SHORT PhotometricInterpretation", true, short_entry(true, 262, 1),
         dump_line("PhotometricInterp", 3, 1, 1, "1"), "",
         [](const TiffInfo& t) { EXPECT_EQ(t.photometric, 1); }},
        {"Compression", false, short_entry(false, 259, 32773),
         dump_line("Compression", 3, 1, 32773 - 65536, "FFFF8005"), "",
         [](const TiffInfo& t) { EXPECT_EQ(t.compression, 32773); }},
        {"Software is accepted quietly", false, offset_entry(false, 305, ASCII, 30, 200),
         dump_line("BadTag", 2, 30, 200, "C8"), "", [](const TiffInfo&) {}},
        {"tag 306 is unrecognised", false, short_entry(false, 306, 5),
         dump_line("BadTag", 3, 1, 5, "5"), "Unrecognized Tag 306\n", [](const TiffInfo&) {}},
        {"a tag of 40000 prints negative", true, short_entry(true, 40000, 5),
         dump_line("BadTag", 3, 1, 5, "5"), "Unrecognized Tag -25536\n", [](const TiffInfo&) {}},
        {"tag 260 is unrecognised", false, short_entry(false, 260, 5),
         dump_line("BadTag", 3, 1, 5, "5"), "Unrecognized Tag 260\n", [](const TiffInfo&) {}},
        {"XResolution is accepted", false, offset_entry(false, 282, RATIONAL, 1, 0x00030004),
         dump_line("XResolution", 5, 1, 0x00030004, "30004"), "", [](const TiffInfo&) {}},
    };
    for (const Case& c : cases) {
        const Bytes file = directory_file(c.big_endian, {c.entry});
        const Read dumped = read(file, true);
        EXPECT_EQ(dumped.messages, c.dump) << c.what;
        c.check(dumped.tiff);
        const Read quiet = read(file, false);
        EXPECT_EQ(quiet.messages, c.quiet) << c.what;
    }
}

TEST(Directory, KnownTagsAreQuietAndTheRestReported) {
    for (int tag = 250; tag <= 310; ++tag) {
        const auto t = static_cast<std::uint16_t>(tag);
        // Known means accepted without a message, which is wider than having a name in the dump.
        // These are 39 tags against 38 names; 305 is accepted but dumped as BadTag.
        const bool known = (tag >= 254 && tag <= 259) || tag == 262 || tag == 263 ||
                           (tag >= 264 && tag <= 266) || (tag >= 269 && tag <= 274) ||
                           (tag >= 277 && tag <= 293) || tag == 296 || tag == 297 || tag == 300 ||
                           tag == 301 || tag == 305;
        const Read r = read(directory_file(false, {short_entry(false, t, 1)}));
        EXPECT_EQ(r.messages, known ? "" : "Unrecognized Tag " + std::to_string(tag) + "\n") << tag;
    }
}

TEST(Directory, LaterEntriesOverwriteEarlierOnesInFileOrder) {
    // The length comes before the width, so no sorted order is needed. Width 16 would give 2 bytes
    // per row; the 100 expected shows that the second width entry sets the row size again.
    // Repeated tags still count as entries, making three.
    const Read r =
        read(directory_file(false, {short_entry(false, 257, 10), short_entry(false, 256, 16),
                                    short_entry(false, 256, 800)}));
    EXPECT_EQ(r.tiff.image_width, 800);
    EXPECT_EQ(r.tiff.bytes_per_row, 100);
    EXPECT_EQ(r.tiff.image_length, 10);
    EXPECT_EQ(r.tiff.entry_count, 3);
}

TEST(Directory, TheSampleFromLibtiffsTestSet) {
    ASSERT_TRUE(std::filesystem::exists(VIEWER_SAMPLES)) << VIEWER_SAMPLES;
    // The directory and the file name are joined as adjacent literals, so VIEWER_SAMPLES has to be
    // defined as a string literal.
    std::FILE* f = std::fopen(VIEWER_SAMPLES "/miniswhite-1c-1b.tiff", "rb");
    ASSERT_NE(f, nullptr);
    vtest::Capture cap;
    ViewerState v;
    v.out = cap.stream;
    v.show_tags = 1;
    EXPECT_EQ(read_picture_directory(v, f), DirectoryOutcome::directory_read);
    std::fclose(f);
    EXPECT_EQ(v.tiff.byte_order, order_big);
    EXPECT_EQ(v.tiff.entry_count, 14);
    EXPECT_EQ(v.tiff.image_width, 157);
    EXPECT_EQ(v.tiff.image_length, 151);
    EXPECT_EQ(v.tiff.strip_count, 1u);
    EXPECT_EQ(v.tiff.strip_offsets, 8u);
    // The strip may hold up to 409 rows while the picture has 151, so a single strip covers it
    // all.
    EXPECT_EQ(v.tiff.rows_per_strip, 409u);
    const std::string text = cap.text();
    // Four of the lines are searched for anywhere in the text; their order and the other entries
    // are not checked here.
    EXPECT_NE(text.find(dump_line("ImageWidth", 3, 1, 157, "9D")), std::string::npos) << text;
    EXPECT_NE(text.find(dump_line("StripOffsets", 4, 1, 8, "8")), std::string::npos) << text;
    EXPECT_NE(text.find(dump_line("DocumentName", 2, 22, 3202, "C82")), std::string::npos) << text;
    EXPECT_NE(text.find(dump_line("PageNumber", 3, 2, 0, "0")), std::string::npos) << text;
}

} // namespace
