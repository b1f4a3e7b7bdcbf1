// The language sets that the build made from content/: every language of the sources there,
// a picture for every phrase (translated or not) in the area the front end leaves to it, a
// voice for every translated phrase, and a phrasebook.
#include "pc/monitor/words.h"
#include "tests/mklang/fixture.h"
#include "tests/support/files.h"
#include "tools/mklang/build_set.h"
#include "tools/mklang/spreadsheet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

namespace {

// Splits one table row at its pipes and trims each cell, so "| FRE | 40 |" gives "FRE" and "40".
// The row must begin with a pipe: substr(1) drops it, and would throw on an empty string. The
// closing pipe adds no empty cell, because getline fails when nothing is left after it.
std::vector<std::string> cells_of(const std::string& row) {
    std::vector<std::string> cells;
    std::istringstream in(row.substr(1));
    for (std::string cell; std::getline(in, cell, '|');) {
        std::size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
        // A blank cell stays in the list as an empty string, otherwise the cells after it would
        // move under the wrong heading.
        cells.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
    }
    return cells;
}

} // namespace

// content/README.md's table of languages says, for every source, how many phrases it has
// (and marks it partial): the columns "code" and "phrases", wherever they stand.
TEST(BundledSets, TheReadmeTableCountsEveryLanguage) {
    mklang::Sources sources;
    std::string error;
    ASSERT_TRUE(mklang::read_content(MKLANG_CONTENT, {}, sources, error)) << error;
    std::istringstream readme(test_support::read_file(std::string(MKLANG_CONTENT) + "/README.md"));
    std::string line;
    // The body is empty on purpose: the loop stops with the heading just read, or at the end of
    // the file. In the second case the next loop reads nothing and the empty header is reported
    // below.
    while (std::getline(readme, line) && line != "## The bundled languages") {
    }
    std::vector<std::string> header;
    std::map<std::string, std::string> phrases_of;
    // Blank lines are skipped until the header row is found; after that a blank line ends the
    // table. A line of other text ends it too, so prose between the heading and the table would
    // leave the header empty.
    while (std::getline(readme, line) && (line.empty() || line[0] == '|')) {
        if (line.empty()) {
            if (!header.empty()) break;
            continue;
        }
        std::vector<std::string> cells = cells_of(line);
        if (header.empty()) {
            header = cells;
            continue;
        }
        if (line.starts_with("|---")) continue;
        // Looks a cell up by its column's name, so columns may be moved or added in the README. A
        // missing column or a row that is too short gives "?", which shows up as a difference in
        // the comparison instead of a read past the end of cells.
        auto column = [&](const char* name) {
            auto at = std::find(header.begin(), header.end(), name);
            return at == header.end() ||
                           static_cast<std::size_t>(at - header.begin()) >= cells.size()
                       ? std::string("?")
                       : cells[static_cast<std::size_t>(at - header.begin())];
        };
        phrases_of[column("code")] = column("phrases");
    }
    ASSERT_FALSE(header.empty()) << "no table under \"## The bundled languages\"";
    std::map<std::string, std::string> expected;
    for (const mklang::LanguageSource& language : sources.languages)
        expected[language.code] = mklang::phrases_cell(language);
    // Comparing whole maps catches a language without a row, a row without a source, and a wrong
    // count.
    EXPECT_EQ(phrases_of, expected) << "content/README.md: the table of languages; "
                                       "build/bin/mklang status --write puts it there";
}

#ifdef MKLANG_DEMO

namespace fs = std::filesystem;

// The size of english.qry sets the count that each language's pictures, words and voices are
// measured against: 3000 bytes would be 40 phrases, the fewest accepted here.
TEST(BundledSets, EveryLanguageOfTheSources) {
    const std::string demo = MKLANG_DEMO;
    const std::string qry = test_support::read_file(demo + "/english.qry");
    ASSERT_EQ(qry.size() % 75, 0u);
    const std::size_t phrases = qry.size() / 75;
    EXPECT_GE(phrases, 40u);
    EXPECT_EQ(qry.substr(0, 13), "Do you speak ");
    mklang::Sources sources;
    std::string error;
    ASSERT_TRUE(mklang::read_content(MKLANG_CONTENT, {}, sources, error)) << error;
    EXPECT_GE(sources.languages.size(), 10u);
    for (const mklang::LanguageSource& language : sources.languages) {
        const std::string& code = language.code;
        std::size_t pictures = 0, words = 0, voices = 0;
        // Whatever is not a .wds file counts as a picture, so a stray file in the folder fails the
        // width check or the count.
        for (const auto& e : fs::directory_iterator(demo + "/" + code)) {
            const std::string text = test_support::read_file(e.path().string());
            if (e.path().extension() == ".wds") {
                // Each picture's words, readable and naming the picture beside them.
                ++words;
                pc::words::Words w;
                pc::words::Picture picture;
                std::string reason;
                EXPECT_TRUE(pc::words::parse(text, w, picture, reason)) << e.path() << reason;
                fs::path gtd = e.path();
                gtd.replace_extension(".gtd");
                // The digest is worked out afresh from the picture with the same stem, 1FRE.gtd
                // for 1FRE.wds, so words left over from an earlier drawing are noticed.
                EXPECT_EQ(picture.digest,
                          pc::words::picture_digest(test_support::read_file(gtd.string())))
                    << e.path();
                continue;
            }
            ++pictures;
            mtest::PictureSize size = mtest::picture_size(text);
            // picture_size gives zeros for bytes it cannot read as a TIFF. Only the width check
            // catches that, since a length of 0 would pass the next line.
            EXPECT_EQ(size.width, 640u) << e.path();
            EXPECT_LE(size.length, 154u) << e.path();
        }
        EXPECT_EQ(words, phrases) << code;
        // The iterator throws when the folder is missing, so each language needs its Z folder.
        for (const auto& e : fs::directory_iterator(demo + "/" + code + "Z")) {
            ++voices;
            EXPECT_EQ(test_support::read_file(e.path().string()).substr(0, 4), "RIFF") << e.path();
        }
        EXPECT_EQ(pictures, phrases) << code;
        // A voice is required for each translated phrase but allowed for the others, hence a range
        // and not an exact count.
        EXPECT_GE(voices, language.translations.size()) << code;
        EXPECT_LE(voices, phrases) << code;
        // The counts alone would not notice numbering that starts at 0, so the first and last
        // names are looked up: with 40 phrases, 1FRE.gtd and 40FRE.gtd.
        for (std::size_t n : {std::size_t{1}, phrases}) {
            std::string name = std::to_string(n) + code;
            EXPECT_TRUE(fs::exists(demo + "/" + code + "/" + name + ".gtd")) << name;
        }
        EXPECT_EQ(test_support::read_file(demo + "/phrasebook/" + code + ".pdf").substr(0, 5),
                  "%PDF-")
            << code;
    }
    EXPECT_EQ(mtest::picture_size(test_support::read_file(demo + "/world1.gtd")).length, 350u);
}

#endif
