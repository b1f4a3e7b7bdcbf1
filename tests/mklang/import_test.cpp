// mklang import of tables that would lose or smuggle something: each is refused with the row
// or column at fault and leaves every source as it was, unless an option asks for what it
// does. Formula-looking cells survive the spreadsheet and the round trip; a full disk or
// something in the way changes nothing; the README's table of languages is written by
// mklang status --write.
#include "tests/mklang/fixture.h"
#include "tests/support/files.h"
#include "tests/support/run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using mklang::Row;
using mtest::column_of;
using mtest::table_of;
using mtest::texts_of;
using test_support::read_file;

namespace {

// The test content with speak lines and notes in French, so that columns can lose them.
const char* const french_with_speech = "language FRENCH\n"
                                       "font DejaVu Sans\n"
                                       "pango fr\n"
                                       "voice fr-fr\n"
                                       "place 2.35 48.86\n"
                                       "1 Parlez-vous français ?\n"
                                       "# said to a stranger\n"
                                       "2 Bonjour.\n"
                                       "  speak bonjour\n"
                                       "3 Où est l'hôtel ?\n";

struct Exported {
    mtest::Content c;
    std::vector<Row> rows;
    std::string csv;
    Exported() {
        // Replaced before the export, so that the table has French speech and a note to lose.
        c.write("languages/french.txt", french_with_speech);
        csv = c.dir.path() + "/t.csv";
        mtest::Run r = mtest::run_mklang({"export", "--content", c.content, csv});
        // EXPECT rather than ASSERT, because a constructor cannot hold the return statement that
        // ASSERT expands to.
        EXPECT_EQ(r.status, 0) << r.output;
        rows = table_of(csv);
    }
    // The column is looked up by name in row 0 at each call, so it is still found after columns
    // were added or dropped. The reference points into `rows` and ends when that row is resized or
    // erased.
    std::string& cell(std::size_t row, const std::string& column) {
        return rows[row][column_of(rows[0], column)];
    }
    void drop_column(const std::string& column) {
        // Looked up once, before the loop: the first pass erases the name from row 0, and a later
        // lookup would no longer find it.
        const std::size_t at = column_of(rows[0], column);
        for (Row& row : rows) row.erase(row.begin() + static_cast<long>(at));
    }
    void add_column(const std::string& name, const std::string& value) {
        // Row 0 is recognised by its address and gets the name; the rows below it, the header row
        // and the end row included, get `value`.
        for (Row& row : rows) row.push_back(&row == &rows[0] ? name : value);
    }
    mtest::Run import(const std::vector<std::string>& options = {}) {
        // Written afresh from `rows` at each call, so a second import with other options sees the
        // same edited table.
        c.dir.file("t.csv", mklang::format_csv(rows));
        std::vector<std::string> args = {"import", "--content", c.content};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(csv);
        return mtest::run_mklang(args);
    }
};

// Rows of the exported table: 0 the names, 1 the headers, 2 to 4 phrases 1 to 3, 5 the end.
constexpr std::size_t header = 1, phrase1 = 2, phrase2 = 3, phrase3 = 4;

} // namespace

// Each case spoils a fresh export in one way and expects exit status 1, a message containing
// `error`, and sources that are byte for byte what they were. A case with an option then imports
// the same table again with it, which must succeed. Row numbers in the messages count from 1, so
// `rows[phrase2]`, index 3, is reported as row 4.
TEST(Import, TablesThatWouldLoseOrSmuggleLinesAreRefused) {
    struct Case {
        const char* what;
        std::function<void(Exported&)> edit;
        std::string error;
        std::vector<std::string> option = {}; // what makes it go through, if anything
        // Called without a check once the option's import has run, so a case that sets `option`
        // must set `then` too: an empty std::function throws when called.
        std::function<void(const mtest::Content&)> then = {};
    } cases[] = {
        {"rows for the first phrases only",
         [](Exported& t) { t.rows.erase(t.rows.begin() + phrase3); },
         "t.csv has rows for phrases 1 to 2, english.txt has 3: the import would remove phrase 3 "
         "from every source",
         {"--remove-phrases"},
         [](const mtest::Content& c) {
             // The option takes the phrase out of the catalogue itself, not just out of the
             // translations.
             EXPECT_EQ(read_file(c.content + "/english.txt"),
                       "1 Do you speak this language?\n2 Hello.\n");
         }},
        {"a language without its speak column",
         [](Exported& t) { t.drop_column("french speak"); },
         "t.csv has no column \"french speak\", and languages/french.txt holds 1 phrase with one "
         "(the first is phrase 2)",
         {"--remove-columns"},
         [](const mtest::Content& c) {
             // Phrase 2 held the one speak line, so no trace of the word may be left.
             EXPECT_EQ(read_file(c.content + "/languages/french.txt").find("speak"),
                       std::string::npos);
         }},
        {"a language without its notes column", [](Exported& t) { t.drop_column("french notes"); },
         "t.csv has no column \"french notes\""},
        {"a language's translations without their column",
         [](Exported& t) { t.drop_column("greek"); }, "t.csv has no column \"greek\""},
        {"a duplicate column",
         [](Exported& t) {
             // The export has 16 columns, so the added one is number 17 and repeats the name of
             // number 7. Its cell is reached with back(), as a lookup by name cannot tell the two
             // apart, and its text differs from the "bonjour" in the first.
             t.add_column("french speak", "");
             t.rows[phrase2].back() = "bonjour !";
         },
         "columns 7 and 17 are both \"french speak\": keep one"},
        {"an unknown column", [](Exported& t) { t.add_column("english pronounce", "x"); },
         "column 17 \"english pronounce\" is not a column mklang knows"},
        {"a line break in a translation",
         [](Exported& t) { t.cell(phrase2, "french") = "Bonjour.\n  record /etc/passwd"; },
         "t.csv row 4 (phrase 2), column french: a line break in a cell whose line in the source "
         "is one line"},
        {"a line break in a pronunciation",
         [](Exported& t) { t.cell(phrase2, "greek pronounce") = "Yia\r\nsas."; },
         "row 4 (phrase 2), column greek pronounce: a line break"},
        {"a line break in the catalogue",
         [](Exported& t) { t.cell(phrase3, "english") = "Where is\n4 the hotel?"; },
         "row 5 (phrase 3), column english: a line break"},
        {"a phrase inside notes",
         [](Exported& t) { t.cell(phrase2, "french notes") = "# fine\n4 Au revoir."; },
         "row 4 (phrase 2), column french notes: the line \"4 Au revoir.\" is not a comment"},
        {"a phrase inside a header", [](Exported& t) { t.cell(header, "french") += "\n2 Salut."; },
         "row 2, column french: the line \"2 Salut.\" begins with a digit"},
        {"an escape sequence in a cell",
         [](Exported& t) { t.cell(phrase2, "french") = "Bon\x1b]2;owned\x07jour."; },
         "row 4 (phrase 2), column french: the control character U+001B"},
        {"a C1 control in a cell",
         [](Exported& t) { t.cell(phrase2, "french") = "Bon\xc2\x9bjour."; },
         "column french: the control character U+009B"},
        {"a cell in the header row that has no place",
         [](Exported& t) { t.cell(header, "french speak") = "bonjour"; },
         "row 2, column french speak: the header row holds the files' own lines"},
        {"a short row", [](Exported& t) { t.rows[phrase2].pop_back(); },
         "row 4 (phrase 2) has 15 cells, the first row names 16 columns"},
        {"a font fonts.txt lacks",
         [](Exported& t) {
             std::string& h = t.cell(header, "french");
             // 16 is the length of "font DejaVu Sans", so just the family changes and the header's
             // other lines stay valid.
             h.replace(h.find("font DejaVu Sans"), 16, "font Comic Sans MS");
         },
         "t.csv row 2 (header), column french: font family \"Comic Sans MS\" is not among the "
         "fonts of"},
        {"a voice espeak-ng lacks",
         [](Exported& t) {
             std::string& h = t.cell(header, "french");
             // 11 is the length of "voice fr-fr"; the font line is left alone, so the voice is the
             // one thing wrong.
             h.replace(h.find("voice fr-fr"), 11, "voice xx-nowhere");
         },
         "t.csv row 2 (header), column french: espeak-ng has no voice \"xx-nowhere\""},
        {"a translation too long for its picture",
         [](Exported& t) {
             std::string text;
             // 40 times 17 characters make 680. The blanks allow line breaks, so it is the height
             // that runs out as well as the width of one line.
             for (int i = 0; i < 40; ++i) text += "Bonjour, madame. ";
             t.cell(phrase2, "french") = text;
         },
         "t.csv row 4 (phrase 2), column french: phrase 2 does not fit in 640 x 154 pixels"},
        {"not-translated words too long for their picture",
         [](Exported& t) {
             // One word of 900 letters, with no blank to break at. Phrase 3 is emptied as well, so
             // that the language has a missing phrase whose picture needs these words.
             t.cell(header, "french") += "\nnot-translated " + std::string(900, 'x');
             t.cell(phrase3, "french") = "";
         },
         "t.csv row 2 (header), column french: the not-translated words does not fit"},
        {"a character no font draws",
         [](Exported& t) { t.cell(phrase2, "french") = "Bonjour \xF0\x9F\xA7\xBF."; },
         "row 4 (phrase 2), column french: phrase 2 no font in fonts.txt has a glyph"},
        {"speech the engine does not say as written",
         [](Exported& t) { t.cell(phrase2, "french speak") = "bonjour / salut"; },
         "t.csv row 4 (phrase 2), column french speak: "},
        {"a pronunciation the catalogue's rules refuse",
         [](Exported& t) { t.cell(phrase1, "greek pronounce") = ""; },
         "row 3 (phrase 1), column greek: phrase 1 needs a \"pronounce\" line"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Exported t;
        // Taken after the export and before the edit: a map from relative path to bytes, so a
        // changed, added or vanished file each makes the later comparison fail.
        const auto before = texts_of(t.c.content);
        k.edit(t);
        mtest::Run r = t.import();
        EXPECT_EQ(r.status, 1) << r.output;
        // A substring match: a case may give just the part of the message that matters to it.
        EXPECT_NE(r.output.find(k.error), std::string::npos) << r.output;
        // Checked for every case, though it bites where a cell with an escape sequence is at fault
        // and the message has to speak of it.
        EXPECT_EQ(r.output.find('\x1b'), std::string::npos)
            << "no escape byte reaches the terminal";
        EXPECT_EQ(texts_of(t.c.content), before);
        if (k.option.empty()) continue;
        // The edit is not applied again; `rows` still holds it, and import() writes the same table
        // once more.
        r = t.import(k.option);
        EXPECT_EQ(r.status, 0) << r.output;
        k.then(t.c);
    }
}

// A cell that a spreadsheet would take for a formula is exported with an apostrophe before
// it, and the import takes it off again: the sources come back byte for byte.
TEST(Import, FormulaCellsAreGuardedAndTheRoundTripStaysExact) {
    // Covers the four leading characters =, @, - and +, in phrase, speak and pronounce cells, and
    // a cell that already begins with an apostrophe. That last one must gain a second apostrophe:
    // '=Où goes out as ''=Où, and taking one off gives '=Où back. Were it exported as it stands,
    // the import would strip the translation's own apostrophe.
    mtest::Content c;
    const std::string french = "language FRENCH\nfont DejaVu Sans\npango fr\nvoice fr-fr\n"
                               "1 =HYPERLINK(\"http://example.invalid\",\"Parlez-vous ?\")\n"
                               "  speak @SUM(A1:A9)\n"
                               "2 -Bonjour.\n"
                               "  pronounce +bon-jour\n"
                               "3 '=Où est l'hôtel ?\n";
    c.write("languages/french.txt", french);
    const std::string csv = c.dir.path() + "/t.csv";
    ASSERT_EQ(mtest::run_mklang({"export", "--content", c.content, csv}).status, 0);
    const std::string text = read_file(csv);
    // The quotation mark in each pattern ties it to the start of a cell, so the same characters
    // further inside a text do not count.
    for (const char* raw : {"\"=HYPERLINK", "\"@SUM", "\"-Bonjour", "\"+bon", "\"'=Où"})
        EXPECT_EQ(text.find(raw), std::string::npos) << raw << " unguarded in\n" << text;
    for (const char* guarded : {"\"'=HYPERLINK", "\"'@SUM", "\"'-Bonjour", "\"'+bon", "\"''=Où"})
        EXPECT_NE(text.find(guarded), std::string::npos) << guarded << " not in\n" << text;
    const auto before = texts_of(c.content);
    mtest::Run r = mtest::run_mklang({"import", "--content", c.content, csv});
    ASSERT_EQ(r.status, 0) << r.output;
    // The three sources are english.txt, french.txt and greek.txt; an exact round trip leaves none
    // of them to write.
    EXPECT_NE(r.output.find("0 sources written, 3 unchanged"), std::string::npos) << r.output;
    EXPECT_EQ(texts_of(c.content), before);
}

namespace {

// mklang import under a file size limit, as a full disk would stop it; what it says goes to
// `output`.
int import_with_size_limit(const std::string& content, const std::string& csv, rlim_t bytes,
                           const std::string& output) {
    // Close-on-exec keeps this descriptor itself out of mklang, which gets the file as its
    // standard output and, joined to it, its standard error.
    const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    test_support::Launch l;
    l.argv = {std::string(VIEWER_BIN_DIR) + "/mklang", "import", "--content", content, csv};
    l.env = test_support::environment({});
    l.input_fd = 0;
    l.output = test_support::Launch::into_fd;
    l.output_fd = fd;
    l.errors = test_support::Launch::joined;
    // The limit holds for each file the child writes, the one at `output` included, so what mklang
    // says has to stay below it too.
    l.file_size = bytes;
    test_support::Child c = test_support::start(l);
    // The child has its own copy by now; the parent's is no longer needed.
    close(fd);
    return test_support::wait_child(c, -1);
}

} // namespace

// english.txt fits under the limit, japanese.txt does not: neither is replaced, and nothing
// of the attempt stays behind. Without the limit the same table imports.
TEST(Import, AFullDiskChangesNothing) {
    test_support::ScratchDir dir{test_support::ScratchDir::stay};
    const std::string content = dir.path() + "/content";
    fs::copy(MKLANG_CONTENT, content, fs::copy_options::recursive);
    const std::string csv = dir.path() + "/all.csv";
    ASSERT_EQ(mtest::run_mklang({"export", "--content", content, csv}).status, 0);
    std::vector<Row> rows = table_of(csv);
    // Index 3 is phrase 2. One edit goes to the catalogue and one to the Japanese notes, so the
    // import has two sources to write, one on each side of the limit.
    rows[3][column_of(rows[0], "english")] = "Hello there.";
    rows[3][column_of(rows[0], "japanese notes")] = "# edited";
    dir.file("all.csv", mklang::format_csv(rows));
    // These two checks keep the test meaningful as the bundled content grows: with both files
    // under 20000 bytes nothing would fail, and with both above it the import could stop before it
    // had a finished file to hold back.
    ASSERT_LT(fs::file_size(content + "/english.txt"), 20000u);
    ASSERT_GT(fs::file_size(content + "/languages/japanese.txt"), 20000u);
    const auto before = texts_of(content);
    // Beside the content directory, not in it, or mklang's own output would show up as a change in
    // the comparison.
    const std::string said = dir.path() + "/said";
    EXPECT_EQ(import_with_size_limit(content, csv, 20000, said), 1);
    // "File too large" is the system's text for EFBIG, the error of a write beyond the limit. The
    // same write raises SIGXFSZ, which ends a process by default, so the message and status 1 also
    // show that mklang outlives the signal.
    EXPECT_NE(
        read_file(said).find("cannot write " + content + "/languages/japanese.txt: File too large"),
        std::string::npos)
        << read_file(said);
    EXPECT_EQ(texts_of(content), before);
    // The same table without a limit, which shows that the size alone stopped the first attempt.
    EXPECT_EQ(import_with_size_limit(content, csv, RLIM_INFINITY, said), 0) << read_file(said);
    EXPECT_NE(read_file(content + "/english.txt").find("2 Hello there.\n"), std::string::npos);
    EXPECT_NE(read_file(content + "/languages/japanese.txt").find("# edited\n"), std::string::npos);
}

// A directory where a new source would go stops the import before any file is replaced; a
// directory where an earlier mklang put its partial files is no obstacle.
TEST(Import, SomethingInTheWayChangesNothing) {
    Exported t;
    // An edit to a source that already exists: it would be replaced if mklang wrote files one by
    // one before it came upon the obstacle.
    t.cell(phrase2, "english") = "Hello there.";
    t.add_column("dutch", "");
    // The header cell holds the new file's opening lines, from which the import makes
    // languages/dutch.txt.
    t.cell(header, "dutch") = "language DUTCH\nfont DejaVu Sans\npango nl\nvoice none";
    t.cell(phrase1, "dutch") = "Spreekt u Nederlands?";
    // A directory at the very path where the new source must go.
    fs::create_directories(t.c.content + "/languages/dutch.txt");
    const auto before = texts_of(t.c.content);
    mtest::Run r = t.import();
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("languages/dutch.txt: it is not a plain file"), std::string::npos)
        << r.output;
    EXPECT_EQ(texts_of(t.c.content), before);

    // The directory is empty, so a plain remove is enough; the same table can now go through.
    fs::remove(t.c.content + "/languages/dutch.txt");
    fs::create_directories(t.c.content + "/english.txt.part");
    fs::create_directories(t.c.content + "/languages/dutch.txt.part");
    r = t.import();
    EXPECT_EQ(r.status, 0) << r.output;
    // Written are english.txt and the new dutch.txt; French and Greek are unchanged.
    EXPECT_NE(r.output.find("2 sources written, 2 unchanged"), std::string::npos) << r.output;
    // The Dutch cells of phrases 2 and 3 are empty, and an empty cell gives no line.
    EXPECT_EQ(read_file(t.c.content + "/languages/dutch.txt"),
              "language DUTCH\nfont DejaVu Sans\npango nl\nvoice none\n1 Spreekt u Nederlands?\n");
    // Looks for leftovers under names that begin with a dot, at any depth of the content
    // directory.
    std::vector<std::string> hidden;
    for (const auto& e : fs::recursive_directory_iterator(t.c.content))
        if (e.path().filename().string()[0] == '.') hidden.push_back(e.path().string());
    // front() is evaluated only when the check fails, and then the list has an entry.
    EXPECT_TRUE(hidden.empty()) << hidden.front();
}

// status --write puts the table of languages into README.md, in place of the one there.
TEST(Import, StatusWritesTheReadmeTable) {
    mtest::Content c;
    // The old table has other columns and a wrong count, so it must be replaced whole, while the
    // heading above it and the closing line below stay.
    c.write("README.md", "# Sets\n\n## The bundled languages\n\n| code | phrases |\n|---|---|\n"
                         "| FRE | 1 of 3 |\n\nA closing line.\n");
    mtest::Run r = mtest::run_mklang({"status", "--content", c.content, "--write"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("wrote the table of 2 languages into"), std::string::npos) << r.output;
    EXPECT_EQ(read_file(c.content + "/README.md"),
              "# Sets\n\n## The bundled languages\n\n"
              "| code | language | source | phrases |\n|---|---|---|---|\n"
              "| FRE | French | `french.txt` | 3 of 3 |\n"
              "| GRE | Greek | `greek.txt` | 3 of 3 |\n\nA closing line.\n");
    // A second run finds the table up to date and says so.
    r = mtest::run_mklang({"status", "--content", c.content, "--write"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("lists the 2 languages already"), std::string::npos) << r.output;

    // Without the heading there is no place for the table, and the command fails.
    c.write("README.md", "# Sets\n\nNo table here.\n");
    r = mtest::run_mklang({"status", "--content", c.content, "--write"});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("no heading \"## The bundled languages\""), std::string::npos)
        << r.output;
}

// What mklang prints quotes paths and cells from outside: their control bytes reach the
// terminal escaped, as the journal writes them.
TEST(Import, ControlBytesInWhatMklangQuotesAreShownEscaped) {
    mtest::Content c;
    // No such file exists, so the error has to quote the path, control bytes and all.
    const std::string missing = c.dir.path() + "/t\x1b]2;owned\x07.csv";
    mtest::Run r = mtest::run_mklang({"import", "--content", c.content, missing});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("/t\\x1B]2;owned\\x07.csv"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find('\x1b'), std::string::npos) << r.output;
    // Here the control byte sits in a column name, which the message about an unknown column
    // quotes.
    c.dir.file("t.csv", "phrase,english,\"fr\x1b[31mench\"\r\n1,Do you speak this language?,x\r\n");
    r = mtest::run_mklang({"import", "--content", c.content, c.dir.path() + "/t.csv"});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("column 3 \"fr\\x1B[31mench\" is not a column"), std::string::npos)
        << r.output;
    // Goes over the last import once more and adds status, given a content directory that does not
    // exist.
    for (const mtest::Run& run : {r, mtest::run_mklang({"status", "--content", missing})})
        EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output;
}
