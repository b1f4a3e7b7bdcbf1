// mklang export and import as programs: the bundled sources survive a round trip byte for
// byte, an edited table changes only what was edited, and a table as spreadsheet programs
// write it (byte-order mark, CR LF, quoted fields with commas, quotes and line breaks)
// imports into the right sources.
#include "tests/mklang/fixture.h"
#include "tests/support/files.h"
#include "tools/mklang/csv_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace fs = std::filesystem;
using test_support::read_file;

using mtest::column_of;
using mtest::table_of;
using mtest::texts_of;

// Runs mklang's export and import commands on content directories made for each test and judges
// them by exit status, printed text and the source files left behind. The first three tests export
// a CSV, read it back as rows and import it again, with or without a changed cell; the last two
// write the CSV themselves. In an exported table columns are found by name but rows by position:
// row 0 holds the names, row 1 each source's header text, and phrase n stands in row n + 1.
TEST(Spreadsheet, TheBundledSourcesSurviveARoundTrip) {
    test_support::ScratchDir dir{test_support::ScratchDir::stay};
    const std::string content = dir.path() + "/content";
    fs::copy(MKLANG_CONTENT, content, fs::copy_options::recursive);
    // Taken before the export, so the comparison at the end covers both commands: neither may
    // alter the sources.
    const std::map<std::string, std::string> before = texts_of(content);
    mtest::Run r = mtest::run_mklang({"export", "--content", content, dir.path() + "/all.csv"});
    ASSERT_EQ(r.status, 0) << r.output;

    // A row a phrase, a column a language and its pronunciation.
    const std::vector<mklang::Row> rows = table_of(dir.path() + "/all.csv");
    ASSERT_FALSE(rows.empty());
    const std::size_t japanese = column_of(rows[0], "japanese");
    const std::size_t pronounce = column_of(rows[0], "japanese pronounce");
    const std::size_t english = column_of(rows[0], "english");
    // Stops the test here if the table is short, because the checks below index rows[2].
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[2][0], "1");
    EXPECT_EQ(rows[2][english].rfind("Do you speak ", 0), 0u);
    EXPECT_FALSE(rows[2][japanese].empty());
    EXPECT_FALSE(rows[2][pronounce].empty());

    r = mtest::run_mklang({"import", "--content", content, dir.path() + "/all.csv"});
    ASSERT_EQ(r.status, 0) << r.output;
    // The count tells a file left alone from one rewritten with the same bytes, which the
    // comparison below cannot.
    EXPECT_NE(r.output.find("0 sources written"), std::string::npos) << r.output;
    EXPECT_EQ(texts_of(content), before);
}

// The table's own row and column decide; a changed cell changes its line and no other.
TEST(Spreadsheet, AnEditedCellChangesItsLineOnly) {
    mtest::Content c;
    // Holds what regenerating the file from the table would lose: three spaces after the 1, a
    // blank line, and a tab in the indent of the speak line.
    c.write("languages/french.txt", "# French, with a comment and odd spacing kept as it is.\n"
                                    "language FRENCH\nfont DejaVu Sans\npango fr\nvoice fr-fr\n\n"
                                    "1   Parlez-vous français ?\n"
                                    "# no sound equivalent for this one\n"
                                    "2 Bonjour.\n\t  speak bonjour\n"
                                    "3 Où est l'hôtel ?\n");
    const std::string csv = c.dir.path() + "/t.csv";
    ASSERT_EQ(mtest::run_mklang({"export", "--content", c.content, csv}).status, 0);
    std::vector<mklang::Row> rows = table_of(csv);
    const std::size_t french = column_of(rows[0], "french");
    const std::size_t notes = column_of(rows[0], "french notes");
    // A comment line belongs to the phrase after it, so the one above phrase 2 lands in the notes
    // of row 3.
    EXPECT_EQ(rows[3][notes], "# no sound equivalent for this one");
    // The cell starts at the phrase itself. The extra spaces after the number are not in the
    // table, so the import has to keep them from the existing file.
    EXPECT_EQ(rows[2][french], "Parlez-vous français ?");
    rows[4][french] = "Où se trouve l'hôtel ?";
    test_support::ScratchDir out{test_support::ScratchDir::stay};
    std::string error;
    out.file("t.csv", mklang::format_csv(rows));
    mtest::Run r = mtest::run_mklang({"import", "--content", c.content, out.path() + "/t.csv"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(read_file(c.content + "/languages/french.txt"),
              "# French, with a comment and odd spacing kept as it is.\n"
              "language FRENCH\nfont DejaVu Sans\npango fr\nvoice fr-fr\n\n"
              "1   Parlez-vous français ?\n"
              "# no sound equivalent for this one\n"
              "2 Bonjour.\n\t  speak bonjour\n"
              "3 Où se trouve l'hôtel ?\n");
    EXPECT_NE(r.output.find("1 source written, 2 unchanged"), std::string::npos) << r.output;
}

// A source written on another system: byte-order mark and CR LF survive, and a changed
// phrase is written with the file's own line ends.
TEST(Spreadsheet, ByteOrderMarkAndCrLfSourcesKeepTheirForm) {
    mtest::Content c;
    const std::string greek = "\xEF\xBB\xBFlanguage GREEK\r\nfont DejaVu Sans\r\npango el\r\n"
                              "voice none\r\n1 Μιλάτε ελληνικά;\r\n  pronounce Miláte elliniká?\r\n"
                              "2 Γεια σας.\r\n  pronounce Yia sas.\r\n";
    c.write("languages/greek.txt", greek);
    const std::string csv = c.dir.path() + "/t.csv";
    ASSERT_EQ(mtest::run_mklang({"export", "--content", c.content, csv}).status, 0);
    std::vector<mklang::Row> rows = table_of(csv);
    // Inside a cell the line ends are plain LF and the byte-order mark is gone. The table
    // therefore cannot restore either one; the import must take both from the source already
    // there.
    EXPECT_EQ(rows[1][column_of(rows[0], "greek")],
              "language GREEK\nfont DejaVu Sans\npango el\nvoice none");
    // The unedited table goes in first and must leave the file as it was, because the second
    // import is compared with the same starting text.
    ASSERT_EQ(mtest::run_mklang({"import", "--content", c.content, csv}).status, 0);
    EXPECT_EQ(read_file(c.content + "/languages/greek.txt"), greek);
    rows[3][column_of(rows[0], "greek pronounce")] = "Ya sas.";
    c.dir.file("t.csv", mklang::format_csv(rows));
    ASSERT_EQ(mtest::run_mklang({"import", "--content", c.content, csv}).status, 0);
    std::string changed = greek;
    // Only the 8 bytes of the old pronunciation are swapped, so the CR LF after them stays part of
    // what is expected.
    changed.replace(changed.find("Yia sas."), 8, "Ya sas.");
    EXPECT_EQ(read_file(c.content + "/languages/greek.txt"), changed);
}

TEST(Spreadsheet, ATableAsSpreadsheetsWriteIt) {
    mtest::Content c;
    // Quoted cells break their lines with a bare LF (the French header) and with CR LF (the
    // Italian header and the French notes); both must end up as LF in the sources. The last row
    // has only empty cells and must be passed over, not refused as a row without a phrase number.
    const std::string csv =
        "\xEF\xBB\xBF"
        "phrase,english,french,french pronounce,french notes,italian,italian speak\r\n"
        "header,# The catalogue.,\"language FRENCH\nfont DejaVu Sans\npango fr\nvoice fr-fr\","
        ",,\"language ITALIAN\r\nfont DejaVu Sans\r\npango it\r\nvoice none\",\r\n"
        "1,Do you speak this language?,\"Parlez-vous français, monsieur ?\",,,Parla "
        "italiano?,\r\n"
        "2,\"Hello, \"\"friend\"\".\",\"Bonjour, « ami ».\",,\"# first line\r\n# second "
        "line\",\" Ciao, amico. \",ciao\r\n"
        "3,Where is the hotel?,,,,,\r\n"
        ",,,,,,\r\n";
    c.write("t.csv", csv);
    mtest::Run r = mtest::run_mklang({"import", "--content", c.content, c.content + "/t.csv"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(read_file(c.content + "/english.txt"),
              "# The catalogue.\n1 Do you speak this language?\n2 Hello, \"friend\".\n"
              "3 Where is the hotel?\n");
    // The empty French cell of phrase 3 gives no line at all, and both lines of the notes cell go
    // above phrase 2.
    EXPECT_EQ(read_file(c.content + "/languages/french.txt"),
              "language FRENCH\nfont DejaVu Sans\npango fr\nvoice fr-fr\n"
              "1 Parlez-vous français, monsieur ?\n# first line\n# second line\n"
              "2 Bonjour, « ami ».\n");
    // Spaces at the ends of a cell belong to the phrase: the separator and the cell's own leading
    // space make two after the 2.
    EXPECT_EQ(read_file(c.content + "/languages/italian.txt"),
              "language ITALIAN\nfont DejaVu Sans\npango it\nvoice none\n1 Parla italiano?\n"
              "2  Ciao, amico. \n  speak ciao\n");
    EXPECT_EQ(read_file(c.content + "/languages/greek.txt"), mtest::greek_source)
        << "a source the table has no column for stays as it is";
    mtest::Run built = c.build({"--no-voices"});
    EXPECT_EQ(built.status, 0) << built.output;
    EXPECT_NE(built.output.find("FRE FRENCH 2 of 3 phrases (partial)"), std::string::npos)
        << built.output;
}

TEST(Spreadsheet, ABadTableWritesNothing) {
    // `error` is a part of the expected output, and `options` go before the table's path. Rows in
    // the messages count from 1 with the column names as row 1, so without a header row phrase 2
    // is in row 3.
    struct Case {
        std::string csv;
        std::string error;
        std::vector<std::string> options = {};
    } cases[] = {
        {"phrase,english,french\r\n1,Do you speak this language?,Oui\r\n2,Hello.,\"Да\"\r\n"
         "3,Where is the hotel?,\r\n",
         "row 3 (phrase 2), column french: phrase 2 needs a \"pronounce\" line"},
        {"phrase,english,../evil\r\n1,Do you speak this language?,x\r\n",
         "column 3 \"../evil\" is not a column mklang knows"},
        {"phrase,english\r\n1,Do you speak this language?\r\n1,Again.\r\n",
         "row 3: phrase 1 is there twice"},
        {"phrase,english\r\n1,Do you speak this language?\r\n3,Three.\r\n", "no row for phrase 2"},
        {"phrase,english\r\n1,\"Do you speak\r\n", "near row 2"},
        {"phrase,english,french\r\n1,Do you speak this language?,Oui ?\r\n2,Hi.,Salut.\r\n",
         "t.csv has no column greek, and with its catalogue ",
         {"--remove-phrases"}},
    };
    for (const Case& k : cases) {
        mtest::Content c;
        const std::map<std::string, std::string> before = texts_of(c.content);
        c.dir.file("t.csv", k.csv);
        std::vector<std::string> args = {"import", "--content", c.content};
        args.insert(args.end(), k.options.begin(), k.options.end());
        args.push_back(c.dir.path() + "/t.csv");
        mtest::Run r = mtest::run_mklang(args);
        EXPECT_EQ(r.status, 1) << k.error;
        EXPECT_NE(r.output.find(k.error), std::string::npos) << k.error << "\n" << r.output;
        // In the first case phrase 1's French is acceptable and only phrase 2 is refused, so this
        // also shows that the good cells before a bad one are not written.
        EXPECT_EQ(texts_of(c.content), before) << k.error;
    }
}
