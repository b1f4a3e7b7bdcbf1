// The language choice: the listing of the one-to-three letter directories, the typed name
// and the code made of it, names that try to reach the command interpreter, and the listing
// that finds nothing; a break while the name is typed.
#include "tests/e2e/frontend_session.h"
#include "tests/support/prerequisite.h"

#include <regex>

namespace e2e {
namespace {

std::string entry(const std::string& base, const std::string& rest, bool dir) {
    std::string e = base;
    e.resize(8, ' ');
    std::string r = rest;
    r.resize(4, ' ');
    return e + r + (dir ? "<DIR> " : "      ");
}

TEST(FrontEndLanguage, ListingAndChangeOfLanguage) {
    FrontEndSession session(5);
    write_language(session.scratch, "GER", 3, 5);
    session.scratch.file("ABC", "a file without an extension\n");
    Result r = session.run(startup_keys + "2" + "german\r");
    EXPECT_EQ(r.exit_code, 0);
    const auto& sc = r.journal.screens;
    ASSERT_GT(sc.size(), startup_screens + 1);

    // "." and ".." first, then by name, four to a row; the voice directories (four letters)
    // and the files with an extension are not listed.
    const Screen& list = sc[startup_screens + 1];
    EXPECT_EQ(list.row(1), std::string(80, ' ')) << "the directory line is blanked";
    EXPECT_EQ(list.row(2), padded(entry("", ".", true) + entry("", "..", true) +
                                  entry("ABC", "", false) + entry("FRE", "", true)));
    EXPECT_EQ(list.row(3), padded(entry("GER", "", true) + entry("JAP", "", true)));
    EXPECT_TRUE(std::regex_match(list.row(4), std::regex(" [0-9]+ Bytes free *"))) << list.row(4);
    EXPECT_EQ(list.row(5), std::string(80, ' '));
    EXPECT_EQ(list.row(19),
              padded("The three letter sub-directories above list language choices."));
    EXPECT_EQ(list.row(21),
              padded("Type in the full name of the language you want, then press ENTER:"));
    EXPECT_EQ(list.at(22, 45, 2), "? ");

    EXPECT_EQ(r.journal.commands,
              joined(startup_commands(), {picture_line(1, "GER"), speech_line(1, "GER")}));
    const Screen& menu = sc.back();
    expect_menu(menu, "GERMAN");
    EXPECT_EQ(seen(menu).mark, 3);
    EXPECT_EQ(seen(menu).phrase, 1);
}

// A key file written in an editor, one line a step: every line end is Enter, however it is
// written, and the name typed is the name alone.
TEST(FrontEndLanguage, KeyFileLinesEndInEnter) {
    for (const std::string end : {"\n", "\r\n", "\r"}) {
        FrontEndSession session(5);
        // The two notices, the device, the map, then the menu's language choice.
        Result r = session.run(end + end + "2" + end + "2french" + end);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.journal.commands,
                  joined(startup_commands(), {picture_line(1, "FRE"), speech_line(1, "FRE")}))
            << "line end "
            << (end == "\n"   ? "LF"
                : end == "\r" ? "CR"
                              : "CR LF");
        ASSERT_FALSE(r.journal.screens.empty());
        expect_menu(r.journal.screens.back(), "FRENCH");
    }
}

TEST(FrontEndLanguage, TypedNameBecomesNameAndCodeAndStaysWordsOnTheCommandLine) {
    struct Case {
        std::string typed, name, code;
    };
    const Case cases[] = {
        {"japanese", "JAPANESE", "JAP"},
        {"Fr", "FR", "FR"},
        {"q", "Q", "Q"},
        {"", "", ""},
        {"a;b", "A;B", "A;B"},
        {"|x", "|X", "|X"},
        {"$(id)", "$(ID)", "$(I"},
        {"..\\..", "..\\..", "..\\"},
        {"a>b", "A>B", "A>B"},
        {"`ls`", "`LS`", "`LS"},
        {"x&y", "X&Y", "X&Y"},
        {"a b", "A B", "A B"},
        // Control bytes typed with Ctrl-V: the journal keeps each command one line.
        {"a\x16\nb", "A\nB", "A\nB"},
        {"\x16\x01z\\", "\x01Z\\", "\x01Z\\"},
    };
    for (const Case& c : cases) {
        FrontEndSession session(5);
        std::vector<std::string> before = session.scratch.tree();
        Result r = session.run(startup_keys + "2" + c.typed + "\r");
        EXPECT_EQ(r.exit_code, 0) << c.typed;
        // Exactly the picture and the speech of phrase 1 under the code, as words.
        EXPECT_EQ(r.journal.commands,
                  joined(startup_commands(), {picture_line(1, c.code), speech_line(1, c.code)}))
            << c.typed;
        EXPECT_EQ(session.scratch.tree(), before) << c.typed << ": a file appeared";
        for (const std::string& line : r.journal.lines)
            EXPECT_TRUE(line.starts_with("screen ") || line.starts_with("command ") ||
                        line.starts_with("play"))
                << c.typed << ": a journal line that is no event: " << line;
        ASSERT_FALSE(r.journal.screens.empty());
        if (!c.name.empty() && c.name.find_first_of("\n\x01") == std::string::npos)
            expect_menu(r.journal.screens.back(), c.name);
    }
}

// The work directory as the root of its drive, where "." and ".." are not listed: with no
// language directory nothing matches and the listing's error ends the program.
TEST(FrontEndErrors, LanguageListingWithNoMatchIsReported) {
    Scratch scratch("vga", true);
    write_base(scratch, numbered_phrases(3));
    Options terminal;
    terminal.terminal = true;
    Result r = run(scratch, "veldranik", startup_keys + "2x", terminal);
    REQUIRE_PREREQUISITE(r.exit_code != -2) << "no private mount namespace here: " << r.err;
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.journal.screens.size(), startup_screens + 2) << r.err;
    const Screen& report = r.journal.screens.back();
    EXPECT_EQ(report.row(1), padded("C:\\"));
    int at = 0;
    for (int row = 1; row <= 25 && !at; ++row)
        if (report.row(row).starts_with("File not found in ")) at = row;
    ASSERT_NE(at, 0) << "no report on the screen";
    EXPECT_EQ(report.row(at + 2).substr(0, 31), "Hit any key to return to system");
    EXPECT_EQ(r.journal.commands.size(), startup_commands().size());
    // The end: the text mode again, cleared by the restore.
    EXPECT_EQ(screen_mode(scratch), 3);
}

// Ctrl-C while the name is typed: "*Break*" right behind the typed text, the report's key
// wait on a terminal, and the end in the text mode.
TEST(FrontEndErrors, BreakWhileTheNameIsTyped) {
    FrontEndSession session(5);
    Options terminal;
    terminal.terminal = true;
    Result r = session.run(startup_keys + "2" + "fre\x03" + "x", terminal);
    EXPECT_EQ(r.exit_code, 0);
    ASSERT_EQ(r.journal.screens.size(), startup_screens + 6);
    const Screen& report = r.journal.screens.back();
    EXPECT_EQ(report.row(22), padded(std::string(44, ' ') + "? fre*Break*"));
    EXPECT_EQ(report.row(23), padded("Hit any key to return to system"));
    EXPECT_EQ(r.journal.commands, startup_commands());
    EXPECT_EQ(screen_mode(session.scratch), 3);
}

} // namespace
} // namespace e2e
