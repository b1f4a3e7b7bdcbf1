/*
 * Sets up a small content tree in a scratch folder, runs mklang on it and reads the results back
 * in forms that tests can compare. Content writes the sources when it is constructed; a test may
 * then overwrite some of them and call build, which hands the folders to run_mklang and returns
 * its status and output. On the reading side, shown_rows relies on picture_size and yields the
 * same bit layout as png_bits, so a drawn picture can be matched against a screenshot. Tests edit
 * the source texts by searching for phrases in them and expect exact file counts, so changes to
 * the samples reach those tests.
 */
#include "tests/mklang/fixture.h"
#include "tests/support/files.h"

#include "tests/viewer/program.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace mtest {

using test_support::read_file;

// Phrase n is element n - 1; the language sources below use the same numbers.
const std::vector<std::string> catalogue_phrases = {"Do you speak this language?", "Hello.",
                                                    "Where is the hotel?"};

// The cache test finds "2 Bonjour." here and replaces exactly its 10 characters, so that line's
// wording has to stay in step with the test.
const char* const french_source = "language FRENCH\n"
                                  "font DejaVu Sans\n"
                                  "pango fr\n"
                                  "voice fr-fr\n"
                                  "place 2.35 48.86\n"
                                  "1 Parlez-vous français ?\n"
                                  "2 Bonjour.\n"
                                  "3 Où est l'hôtel ?\n";

// Differs from the French source in having no voice, no place line and a pronounce line under each
// phrase, so one build meets both kinds. The cache test inserts a line before "pango".
const char* const greek_source = "language GREEK\n"
                                 "font DejaVu Sans\n"
                                 "pango el\n"
                                 "voice none\n"
                                 "1 Μιλάτε ελληνικά;\n"
                                 "  pronounce Miláte elliniká?\n"
                                 "2 Γεια σας.\n"
                                 "  pronounce Yia sas.\n"
                                 "3 Πού είναι το ξενοδοχείο;\n"
                                 "  pronounce Pou íne to xenodochío?\n";

// Reads width and length from a little-endian TIFF's first directory. Both stay as PictureSize
// sets them if the signature is wrong, and u16 gives 0 past the end, so a truncated file is never
// read out of bounds.
PictureSize picture_size(const std::string& gtd) {
    auto u16 = [&](std::size_t at) {
        return at + 1 < gtd.size()
                   ? static_cast<std::uint8_t>(gtd[at]) |
                         static_cast<unsigned>(static_cast<std::uint8_t>(gtd[at + 1])) << 8
                   : 0u;
    };
    PictureSize size;
    if (gtd.size() < 8 || gtd.compare(0, 4, std::string("II\x2A\0", 4)) != 0) return size;
    std::size_t ifd = u16(4) | static_cast<std::size_t>(u16(6)) << 16;
    for (unsigned i = 0; i < u16(ifd); ++i) {
        // A directory is a 2-byte count followed by 12-byte entries, each with its value at offset
        // 8. With the directory at 8, entry 1 starts at 22 and its value at 30. Tags 256 and 257
        // are the width and the length.
        std::size_t at = ifd + 2 + 12 * i;
        if (u16(at) == 256) size.width = u16(at + 8);
        if (u16(at) == 257) size.length = u16(at + 8);
    }
    return size;
}

// Packs a PNG into one bit per pixel, leftmost pixel in the highest bit, set where the grey is
// above 127. At 640 wide a row takes 80 bytes, so x = 10, y = 1 is bit 0x20 of byte 81. Rows have
// no padding, so the width must be a multiple of 8. On failure the result is empty and width and
// height are untouched.
std::string png_bits(const std::string& path, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_GRAY;
    std::vector<png_byte> grey(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr)) return {};
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    std::string bits(static_cast<std::size_t>(width / 8 * height), '\0');
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (grey[static_cast<std::size_t>(y * width + x)] > 127)
                bits[static_cast<std::size_t>(y * width / 8 + x / 8)] |=
                    static_cast<char>(0x80 >> (x % 8));
    return bits;
}

std::string shown_rows(const std::string& gtd) {
    PictureSize size = picture_size(gtd);
    std::size_t bytes = size.width / 8 * size.length;
    // Zero means picture_size found no picture; the other test keeps the subtraction below from
    // wrapping round.
    if (bytes == 0 || bytes > gtd.size()) return {};
    // mklang puts the rows, strip after strip, at the end of the file.
    std::string rows = gtd.substr(gtd.size() - bytes);
    // The file's bits are the inverse of the screen's, so they are flipped to match png_bits,
    // where a set bit is a light pixel.
    for (char& c : rows) c = static_cast<char>(~c);
    return rows;
}

// Keys are relative to dir, so trees in different places compare equal. Folders are entries too,
// which makes an extra empty one visible.
std::map<std::string, std::string> texts_of(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        files[std::filesystem::relative(e.path(), dir).string()] =
            e.is_regular_file() ? read_file(e.path().string()) : "(not a file)";
    return files;
}

std::vector<mklang::Row> table_of(const std::string& csv) {
    std::vector<mklang::Row> rows;
    std::string error;
    EXPECT_TRUE(mklang::parse_csv(read_file(csv), rows, error)) << error;
    return rows;
}

// A missing name records a failure but still returns, with names.size(), which is no valid index.
std::size_t column_of(const mklang::Row& names, const std::string& name) {
    auto at = std::find(names.begin(), names.end(), name);
    EXPECT_NE(at, names.end()) << name;
    return static_cast<std::size_t>(at - names.begin());
}

Run run_mklang(const std::vector<std::string>& args) {
    // A cache of the test program's own, for runs that name none.
    static test_support::ScratchDir cache_home{test_support::ScratchDir::stay};
    // XDG_CACHE_HOME keeps runs without --cache away from the user's own cache; they share this
    // one until the test program ends.
    vtest::Ran ran = vtest::run_program("mklang", args, ".",
                                        {"XDG_CACHE_HOME=" + cache_home.path()}, "", 0, true);
    return {ran.status, ran.out};
}

Content::Content() {
    content = dir.path() + "/content";
    out = dir.path() + "/out";
    png = dir.path() + "/png";
    cache = dir.path() + "/cache";
    std::string english;
    for (std::size_t i = 0; i < catalogue_phrases.size(); ++i)
        english += std::to_string(i + 1) + " " + catalogue_phrases[i] + "\n";
    write("english.txt", english);
    write("fonts.txt", read_file(MKLANG_FONTS));
    // The map has 12 rows, as its first line says, and each row's 300 + 40 + 300 adds up to the
    // 640 given there.
    std::string land = "640 12 60 -60\n";
    for (int row = 0; row < 12; ++row) land += "300 40 300\n";
    write("world-land.txt", land);
    write("languages/french.txt", french_source);
    write("languages/greek.txt", greek_source);
}

void Content::write(const std::string& name, const std::string& text) const {
    dir.file("content/" + name, text);
}

Run Content::build(const std::vector<std::string>& extra) const {
    // The cache lies in this object's scratch folder: its first build starts with nothing cached
    // and later ones find what earlier ones made. Options come before the two folders, content
    // first and then out.
    std::vector<std::string> args = {"--cache", cache};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(content);
    args.push_back(out);
    return run_mklang(args);
}

} // namespace mtest
