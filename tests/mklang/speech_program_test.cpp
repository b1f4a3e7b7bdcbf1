// The speech check as the program runs it: a build fails on a line the voice does not say as
// written and keeps one its source accepts; status lists what the engine says.
#include "tests/mklang/fixture.h"
#include "tests/support/files.h"
#include "tests/support/run.h"
#include "tools/mklang/cache.h"
#include "tools/mklang/csv_table.h"
#include "tools/mklang/voice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using mtest::Content;

namespace {

const std::string french_head =
    "language FRENCH\nfont DejaVu Sans\npango fr\nvoice fr-fr\nplace 2.35 48.86\n";

// What espeak-ng's own program prints for the text with -x.
std::string espeak_x(const std::string& voice, const std::string& text) {
    test_support::Launch l;
    l.argv = {"espeak-ng", "-q", "-x", "-v", voice, text};
    l.env = test_support::environment({});
    l.input_fd = 0;
    l.errors = test_support::Launch::joined;
    const test_support::Ran r = test_support::run(l);
    std::string out = r.out;
    EXPECT_EQ(r.status, 0) << "espeak-ng -q -x -v " << voice << " '" << text
                           << "': the package espeak-ng is needed";
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    while (!out.empty() && out.front() == ' ') out.erase(out.begin());
    return out;
}

} // namespace

TEST(Speech, ABuildFailsOnALineTheVoiceMisreadsUnlessTheSourceAcceptsIt) {
    Content c;
    const std::string source = french_head + "1 Parlez-vous français ?\n2 Bonjour/Salut.\n"
                                             "3 Où est l'hôtel ?\n";
    c.write("languages/french.txt", source);
    mtest::Run r = c.build({"--no-phrasebooks"});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("mklang: " + c.content +
                            "/languages/french.txt:7: FRE phrase 2: the engine is given two "
                            "forms with \"/\" and says both; text \"Bonjour/Salut.\", engine "
                            "said \""),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("accept symbol REASON"), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(c.out)) << "nothing is made";
    // The cache was empty: the check had the voice of the line made and read what it said
    // (the voice is in the cache although the build failed).
    EXPECT_TRUE(std::filesystem::exists(
        mklang::entry_path({c.cache}, mklang::voice_key("fr-fr", "Bonjour/Salut."), ".wav")));

    // Accepted with a reason: the build goes on; an accept of something the engine does
    // not do is a note that names its line.
    c.write("languages/french.txt",
            french_head + "1 Parlez-vous français ?\n2 Bonjour/Salut.\n"
                          "  accept symbol either greeting will do, and the voice says both\n"
                          "3 Où est l'hôtel ?\n  accept switch nothing to accept here\n");
    r = c.build({"--no-phrasebooks"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(c.content + "/languages/french.txt:10: accept switch:"),
              std::string::npos)
        << r.output;
    EXPECT_TRUE(std::filesystem::exists(c.out + "/FREZ/2FRE.VWV"));

    // The words a partial language says for a missing phrase are checked too, once.
    c.write("languages/french.txt", french_head + "not-translated Pas/encore traduit\n"
                                                  "1 Parlez-vous français ?\n2 Bonjour.\n");
    r = c.build({"--no-phrasebooks"});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("/languages/french.txt:6: FRE not-translated: the engine is given "
                            "two forms with \"/\""),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("1 line the voice does not say as written"), std::string::npos)
        << r.output;

    // An accept needs one of the kinds and a reason.
    for (const char* bad : {"accept symbol\n", "accept sound it is fine\n"}) {
        c.write("languages/french.txt",
                french_head + "1 Oui.\n2 Bonjour/Salut.\n  " + std::string(bad) + "3 Non.\n");
        r = c.build({"--no-phrasebooks"});
        EXPECT_EQ(r.status, 1) << bad;
        EXPECT_NE(r.output.find("/languages/french.txt:8: accept needs a kind (switch, symbol, "
                                "letters) and a reason"),
                  std::string::npos)
            << r.output;
    }
}

TEST(Speech, StatusChecksEveryLanguageAndListsOne) {
    Content c;
    mtest::Run r = mtest::run_mklang({"status", "--content", c.content});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("speech FRE: 3 texts read, 0 flagged, 0 of them accepted"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("speech GRE"), std::string::npos) << "Greek has no voice here";

    // One line a phrase: its number and what espeak-ng -x prints for it, by file or code.
    const std::string listing = "1 " + espeak_x("fr-fr", "Parlez-vous français ?") + "\n2 " +
                                espeak_x("fr-fr", "Bonjour.") + "\n3 " +
                                espeak_x("fr-fr", "Où est l'hôtel ?") + "\n";
    for (const char* name : {"french", "french.txt", "FRE", "fre"}) {
        r = mtest::run_mklang({"status", "--content", c.content, "--speech", name});
        EXPECT_EQ(r.status, 0) << name << ": " << r.output;
        EXPECT_EQ(r.output, listing) << name;
    }
    r = mtest::run_mklang({"status", "--content", c.content, "--speech", "klingon"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("no language \"klingon\""), std::string::npos) << r.output;
    r = mtest::run_mklang({"status", "--content", c.content, "--speech", "greek"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("GRE has no voice"), std::string::npos) << r.output;

    // A line the engine misreads fails status as it fails a build.
    c.write("languages/french.txt",
            french_head + "1 Parlez-vous français ?\n2 Un parking.\n3 Où est l'hôtel ?\n");
    r = mtest::run_mklang({"status", "--content", c.content});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("FRE phrase 2: the engine switches to the en rules for"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("1 line the voice does not say as written"), std::string::npos)
        << r.output;
}

// An accept line travels through the translators' table in a column of its own: a round trip
// leaves the source as it was, and an edited cell changes its line.
TEST(Speech, AcceptLinesTravelThroughTheTable) {
    Content c;
    const std::string source = french_head + "1 Parlez-vous français ?\n2 Bonjour/Salut.\n"
                                             "  accept symbol either greeting will do\n"
                                             "3 Un parking.\n";
    c.write("languages/french.txt", source);
    const std::string csv = c.dir.path() + "/t.csv";
    mtest::Run r = mtest::run_mklang({"export", "--content", c.content, csv});
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<mklang::Row> rows = mtest::table_of(csv);
    const std::size_t accept = mtest::column_of(rows[0], "french accept");
    ASSERT_LT(accept, rows[0].size());
    EXPECT_EQ(rows[3][accept], "symbol either greeting will do");
    EXPECT_EQ(rows[3][mtest::column_of(rows[0], "french notes")], "");
    r = mtest::run_mklang({"import", "--content", c.content, csv});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(test_support::read_file(c.content + "/languages/french.txt"), source);

    rows[4][accept] = "switch the English word is what the sign says\n\nletters a second one";
    c.dir.file("t.csv", mklang::format_csv(rows));
    r = mtest::run_mklang({"import", "--content", c.content, csv});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(test_support::read_file(c.content + "/languages/french.txt"),
              french_head + "1 Parlez-vous français ?\n2 Bonjour/Salut.\n"
                            "  accept symbol either greeting will do\n"
                            "3 Un parking.\n  accept switch the English word is what the sign "
                            "says\n  accept letters a second one\n");

    // An accept the build would refuse is refused by the import, naming its cell.
    rows[4][accept] = "sound fine";
    c.dir.file("t.csv", mklang::format_csv(rows));
    r = mtest::run_mklang({"import", "--content", c.content, csv});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("accept needs a kind"), std::string::npos) << r.output;
}
