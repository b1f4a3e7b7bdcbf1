// What a user can type and a catalogue can hold, pushed to its ends: language names too long
// for their rows, catalogues of one record and of more than 999, records holding every byte,
// and a current directory that is the root of its drive.
#include "tests/e2e/frontend_session.h"
#include "tests/support/prerequisite.h"

#include <regex>

namespace e2e {
namespace {

// 75 characters that tell every column of record 1 apart.
const std::string record_1 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#%&()*+-/<=>";
const std::string suffix_long = " ?     ( yes  /   no)" + std::string(26, ' ');
const std::string suffix_short = " ?     ( yes  /   no)" + std::string(22, ' ');

// A typed name of `length` characters whose code is FRE, a language the session has.
std::string french_name(int length) {
    return "FRE" + std::string(static_cast<std::size_t>(length - 3), 'N');
}

// The name and the question stay where they fit; an item that does not fit in the rest of
// its row starts in column 1 of the next one, and record 1 then stays whole on row 16.
TEST(FrontEndRobustness, LongLanguageNamesMoveToTheNextRow) {
    struct Case {
        int length;
        const char* after; // keys after the change of language: "" or prior from phrase 1
        bool question_fits, name_fits;
    };
    const Case cases[] = {
        {17, "", true, true},   // 17 + 47 = 64 cells: the rest of row 16 from column 17
        {18, "", false, true},  // 65
        {21, "4", true, true},  // 21 + 43 = 64
        {22, "4", false, true}, // 65
        {44, "", false, true},  // the name fills row 12 from column 37 to 80
        {45, "", false, false}, // one more: row 13 from column 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        FrontEndSession session(5);
        session.scratch.file("english.qry", catalogue_bytes({record_1, "two", "three"}));
        std::string name = french_name(c.length);
        Result r = session.run(startup_keys + "2" + name + "\r" + c.after);
        EXPECT_EQ(r.exit_code, 0);
        ASSERT_FALSE(r.journal.screens.empty());
        const Screen& s = r.journal.screens.back();
        std::string question = name + (*c.after ? suffix_short : suffix_long);

        std::string row16 = phrase_row(1, record_1);
        if (c.question_fits) row16.replace(16, question.size(), question);
        EXPECT_EQ(s.row(16), row16);
        if (c.question_fits) {
            EXPECT_EQ(s.row(17), std::string(80, ' '));
        } else {
            EXPECT_EQ(s.row(17), padded(question.substr(0, 80)));
        }

        if (c.name_fits) {
            EXPECT_EQ(s.at(12, 37, 44), name + std::string(44 - name.size(), ' '));
            EXPECT_EQ(s.row(13), repeated(80, 196));
        } else {
            EXPECT_EQ(s.row(12), std::string(80, ' '));
            EXPECT_EQ(s.row(13), name + repeated(80 - c.length, 196));
        }
        EXPECT_EQ(s.row(20), menu_line_on);
        EXPECT_EQ(r.journal.commands.back(), speech_line(1, "FRE"));
    }
}

// The longest name the line editor takes: 255 characters wrap from column 1 of row 13 (the
// name) and of row 17 (the question, 302 characters); the menu drawn afterwards covers what
// reached rows 19 and 20.
TEST(FrontEndRobustness, LanguageNameOf255Characters) {
    FrontEndSession session(5);
    session.scratch.file("english.qry", catalogue_bytes({record_1, "two", "three"}));
    std::string name = french_name(255);
    // A 256th character beeps and is not taken.
    Result r = session.run(startup_keys + "2" + name + "X\r");
    EXPECT_EQ(r.exit_code, 0);
    ASSERT_FALSE(r.journal.screens.empty());
    const Screen& s = r.journal.screens.back();
    EXPECT_EQ(s.row(13), name.substr(0, 80));
    EXPECT_EQ(s.row(15), name.substr(160, 80));
    EXPECT_EQ(s.row(16), name.substr(240) + phrase_row(1, record_1).substr(15));
    EXPECT_EQ(s.row(17), name.substr(0, 80));
    EXPECT_EQ(s.row(18), name.substr(80, 80));
    EXPECT_EQ(s.row(19), repeated(80, 223));
    EXPECT_EQ(s.row(20), menu_line_on);
    EXPECT_EQ(r.journal.commands.back(), speech_line(1, "FRE"));
}

// One record: next, prior, repeat and every pick stay on phrase 1; the list's page stays at
// 1 and shows the numbers past the end with empty records.
TEST(FrontEndRobustness, CatalogueOfOneRecord) {
    FrontEndSession session(5);
    session.scratch.file("english.qry", catalogue_bytes({"the only phrase"}));
    Result r = session.run(startup_keys + "6" + "4" + "5" + "3MLP" + "7\r");
    EXPECT_EQ(r.exit_code, 0);
    std::vector<std::string> expected = startup_commands();
    for (int i = 0; i < 4; ++i) expected = joined(expected, {picture_line(1), speech_line(1)});
    EXPECT_EQ(r.journal.commands, expected);

    const auto& sc = r.journal.screens;
    ASSERT_GE(sc.size(), startup_screens + 7);
    // Next at the only phrase: phrase 1 as stored (no language question).
    EXPECT_EQ(sc[startup_screens + 1].row(16), phrase_row(1, "the only phrase"));
    // Prior shows phrase 1 with its question.
    std::string q = "JAPANESE" + suffix_short;
    EXPECT_EQ(sc[startup_screens + 2].at(16, 17, static_cast<int>(q.size())), q);
    for (std::size_t page = startup_screens + 4; page <= startup_screens + 6; ++page) {
        EXPECT_EQ(sc[page].row(1), phrase_row(1, "the only phrase")) << page;
        EXPECT_EQ(sc[page].row(15), phrase_row(15, "")) << page;
    }
    EXPECT_EQ(sc.back().row(16), phrase_row(1, "the only phrase"));
}

// Past 999 the number text keeps its last three digits, and a four-digit number leaves too
// little of its row for a record, which then starts on the next row.
TEST(FrontEndRobustness, CataloguePast999) {
    FrontEndSession session(5);
    session.scratch.file("english.qry", catalogue_bytes(numbered_phrases(1002)));
    const std::vector<std::string> phrases = numbered_phrases(1002);
    // Pick 998; next four times (999 to 1002); repeat; the list paged on 66 times from page
    // 1, to 991; pick 1001.
    Result r = session.run(startup_keys + "3P998\r" + "6666" + "5" + "3" + std::string(66, 'M') +
                           "P" + "1001\r");
    EXPECT_EQ(r.exit_code, 0);
    std::vector<std::string> expected = startup_commands();
    for (const char* n : {"998", "999", "000", "001", "002", "002", "001"})
        expected = joined(expected, {"ridireri .\\JAP\\" + std::string(n) + "JAP.gtd",
                                     "SAY  .\\JAPZ\\" + std::string(n) + "JAP.V*   /T /Q"});
    EXPECT_EQ(r.journal.commands, expected);

    const auto& sc = r.journal.screens;
    const Screen* page = nullptr;
    for (const Screen& s : sc)
        if (s.row(1).starts_with(" 991 ")) page = &s;
    ASSERT_NE(page, nullptr) << "no page from 991";
    EXPECT_EQ(page->row(9), phrase_row(999, phrases[998]));
    // Record 1000 went to row 11, where number 1001 was printed over its start.
    EXPECT_EQ(page->row(11), " 1001 " + padded(phrases[999]).substr(6));
    EXPECT_EQ(page->at(15, 1, 6), " 1005 ");
    // The picked phrase 1001: its number on row 16, its record on row 17.
    const Screen& last = sc.back();
    EXPECT_EQ(last.row(16), padded(" 1001 "));
    EXPECT_EQ(last.row(17), padded(phrases[1000]));
}

// Records hold every byte value, controls included: they are printed unfiltered (a carriage
// return breaks the row, a form feed clears the screen) and the program goes on.
TEST(FrontEndRobustness, RecordsWithEveryByte) {
    FrontEndSession session(5);
    std::string bytes;
    for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>(i % 256));
    // Four records of every byte, then one with a carriage return inside.
    std::string record_5 = "before\rafter";
    record_5.resize(75, ' ');
    session.scratch.file("english.qry", bytes + record_5);
    Result r = session.run(startup_keys + "3P2\r" + "666" + "4444" + "3P5\r");
    EXPECT_EQ(r.exit_code, 0);
    std::vector<std::string> expected = startup_commands();
    for (int n : {2, 3, 4, 5, 4, 3, 2, 1, 5})
        expected = joined(expected, {picture_line(n), speech_line(n)});
    EXPECT_EQ(r.journal.commands, expected);
    const Screen& last = r.journal.screens.back();
    EXPECT_EQ(last.row(16), padded(" 5 before"));
    EXPECT_EQ(last.row(17), padded("after"));
    expect_menu(last);
}

// At the root of its drive the listing has no "." and "..": the languages come first.
TEST(FrontEndRobustness, ListingAtTheRootOfTheDrive) {
    Scratch scratch("vga", true);
    write_base(scratch, numbered_phrases(3));
    write_language(scratch, "JAP", 1, 3);
    write_language(scratch, "FRE", 2, 3);
    Result r = run(scratch, "veldranik", startup_keys + "2" + "french\r");
    REQUIRE_PREREQUISITE(r.exit_code != -2) << "no private mount namespace here: " << r.err;
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto& sc = r.journal.screens;
    ASSERT_GT(sc.size(), startup_screens + 1) << r.err;
    const Screen& list = sc[startup_screens + 1];
    EXPECT_EQ(list.row(1), std::string(80, ' '));
    EXPECT_EQ(list.row(2), padded("FRE         <DIR> JAP         <DIR> "));
    EXPECT_TRUE(std::regex_match(list.row(3), std::regex(" [0-9]+ Bytes free *"))) << list.row(3);
    EXPECT_EQ(r.journal.commands,
              joined(startup_commands(), {picture_line(1, "FRE"), speech_line(1, "FRE")}));
}

} // namespace
} // namespace e2e
