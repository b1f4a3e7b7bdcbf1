// veldranik from its start to its end: the notice screens, the device question, the world
// map, the first menu, the quit question, a key file that runs out, and the error report.
#include "tests/e2e/frontend_session.h"

#include <algorithm>

namespace e2e {
namespace {

const std::string stars_20 =
    "* * * * * * * * * * * * * * * * * * * *  * * * * * * * * * * * * * * * * * * * *";
const std::string empty_starred =
    "*                                                                              *";
const std::string device_question =
    " Do you have (1) A Speech Thing, (2) A Sound Master II Board, (3) neither  ";
const std::string first_phrase_text =
    " Do you speak JAPANESE ?            ( yes  /  no)                       ";

bool starred_80(const std::string& row) {
    return row.size() == 80 && row.front() == '*' && row.back() == '*';
}

bool blank(const std::string& row) {
    return std::all_of(row.begin(), row.end(), [](char c) { return c == ' '; });
}

TEST(FrontEndStartUp, NoticesDeviceQuestionMapAndFirstMenu) {
    FrontEndSession session;
    // Two notices, "x" refused, "2" taken, the map's key; the input ends at the first menu.
    Result r = session.run("  x2 ");
    EXPECT_EQ(r.exit_code, 0);
    ASSERT_EQ(r.journal.screens.size(), 6u);
    const auto& sc = r.journal.screens;

    const Screen& first = sc[0];
    EXPECT_EQ(first.row(1), stars_20);
    EXPECT_EQ(first.row(2),
              "*  \\ \\ \\ \\ \\ \\ \\ \\ \\ \\ \\ \\ \\  VELDRANIK ver.  1.51S  / / / / "
              "/ / / / / / / / / *");
    EXPECT_EQ(first.row(3), stars_20);
    EXPECT_EQ(first.row(4),
              "*     This product is made to provide a translation of phrases from english    *");
    EXPECT_EQ(first.row(12),
              "* is used.                                                                     *");
    EXPECT_EQ(first.row(13), empty_starred);
    EXPECT_EQ(first.row(14),
              "*  We assume absolutely  NO  responsibility for any loss, damage, inconvenience*");
    EXPECT_EQ(first.row(17), empty_starred);
    for (int r18 = 18; r18 <= 21; ++r18) EXPECT_TRUE(starred_80(first.row(r18))) << r18;
    EXPECT_NE(first.row(18).find(".BGI"), std::string::npos);
    EXPECT_EQ(first.row(22), stars_20);
    EXPECT_EQ(first.row(23), padded("                           press any key to continue "));

    const Screen& second = sc[1];
    EXPECT_EQ(second.row(1),
              "* * * * * * * * * * * * * * * * *  * * * * * * * * * * * * * * * * * * * * * * *");
    std::string all;
    for (int row = 2; row <= 21; ++row) {
        EXPECT_TRUE(starred_80(second.row(row))) << row;
        all += second.row(row);
    }
    for (int row : {6, 11, 17, 21}) EXPECT_EQ(second.row(row), empty_starred) << row;
    EXPECT_NE(all.find("veldranik developers"), std::string::npos);
    EXPECT_NE(all.find("issue"), std::string::npos);
    EXPECT_EQ(second.row(22),
              "* * * * * * * * * * * * * * * * * * * * *  * * * * * * * * * * * * * * * * * * *");
    EXPECT_EQ(second.row(23), padded("                                press any key to continue"));

    // The device question on a clear screen; after "x" the refused key stands in column 76.
    EXPECT_EQ(sc[2].row(10), padded(device_question));
    for (int row : {1, 9, 11, 23}) EXPECT_TRUE(blank(sc[2].row(row))) << row;
    EXPECT_EQ(sc[3].row(10), padded(device_question + "x"));

    // The world map with its prompt, in the graphics mode.
    EXPECT_EQ(sc[4].row(23), padded("                           press any key to continue"));
    EXPECT_TRUE(seen(sc[4]).world_map);

    // The first menu: phrase 1's picture, the fixed question in place of record 1, the menu.
    const Screen& menu = sc[5];
    EXPECT_EQ(menu.row(16), padded(" 1 " + first_phrase_text));
    expect_menu(menu);
    PictureSeen p = seen(menu);
    EXPECT_EQ(p.mark, 1);
    EXPECT_EQ(p.phrase, 1);

    EXPECT_EQ(r.journal.commands, startup_commands());
}

TEST(FrontEndStartUp, DeviceChoiceGivesTheSpeechEnding) {
    struct Case {
        std::string key, ending;
    };
    for (const Case& c : {Case{"1", ".V*    /Plpt1 /T /Q"}, Case{"2", ".V*   /T /Q"},
                          Case{"3", ".V*   /PISP /T /Q"}}) {
        FrontEndSession session;
        Result r = session.run("  " + c.key + " ");
        ASSERT_EQ(r.journal.commands.size(), 3u) << c.key;
        EXPECT_EQ(r.journal.commands[2], speech_line(1, "JAP", c.ending)) << c.key;
    }
}

TEST(FrontEndStartUp, QuitQuestionAndItsAnswers) {
    struct Case {
        std::string key;
        bool ends;
        bool blanked; // the rows 19 to 23 were blanked before the menu came back
    };
    for (const Case& c : {Case{"Y", true, false}, Case{"y", true, false}, Case{"N", false, true},
                          Case{"n", false, true}, Case{"x", false, false}}) {
        FrontEndSession session;
        Result r = session.run(startup_keys + "9" + c.key);
        EXPECT_EQ(r.exit_code, 0) << c.key;
        const auto& sc = r.journal.screens;
        ASSERT_GE(sc.size(), startup_screens + 2) << c.key;

        const Screen& q = sc[startup_screens + 1];
        EXPECT_EQ(q.row(22), padded("              " + repeated(1, 186) + " " +
                                    " Do you really want to QUIT <Y>es or <N>o" + repeated(1, 186)))
            << c.key;
        EXPECT_EQ(q.row(21), padded("              " + repeated(1, 201) + repeated(42, 205) +
                                    repeated(1, 187) + "              " + repeated(1, 200) +
                                    repeated(6, 205) + repeated(1, 188)))
            << c.key;
        EXPECT_EQ(q.row(20),
                  padded(std::string(72, ' ') + repeated(1, 186) + "9 QUIT" + repeated(1, 186)))
            << c.key;
        EXPECT_EQ(q.row(19), padded(std::string(72, ' ') + repeated(1, 201) + repeated(6, 205) +
                                    repeated(1, 187)))
            << c.key;
        EXPECT_EQ(q.at(23, 15, 44), repeated(1, 200) + repeated(42, 205) + repeated(1, 188))
            << c.key;

        if (c.ends) {
            // Ended at once, back in the 80 x 25 text mode, cleared.
            EXPECT_EQ(sc.size(), startup_screens + 2) << c.key;
            EXPECT_EQ(screen_mode(session.scratch), 3) << c.key;
            std::vector<std::string> text = screen_text(session.scratch);
            ASSERT_EQ(text.size(), 25u);
            for (const std::string& row : text) EXPECT_TRUE(blank(row)) << c.key;
            continue;
        }
        ASSERT_EQ(sc.size(), startup_screens + 3) << c.key;
        const Screen& after = sc.back();
        expect_menu(after);
        // Only what the menu does not cover shows what was left: the confirmation frame's left
        // edge and the start of its question.
        std::string left22 = c.blanked ? std::string(6, ' ') : repeated(1, 186) + "  Do ";
        std::string left23 = c.blanked ? std::string(6, ' ') : repeated(1, 200) + repeated(5, 205);
        EXPECT_EQ(after.at(22, 15, 6), left22) << c.key;
        EXPECT_EQ(after.at(23, 15, 6), left23) << c.key;
    }
}

TEST(FrontEndStartUp, KeyFileThatEndsMidRunEndsTheProgram) {
    struct Case {
        std::string keys;
        std::size_t screens;
    };
    // At the first notice, in the middle of the list, in the middle of a typed name.
    for (const Case& c : {Case{"", 1}, Case{startup_keys + "3M", startup_screens + 3},
                          Case{startup_keys + "2fre", startup_screens + 5}}) {
        FrontEndSession session;
        Result r = session.run(c.keys);
        EXPECT_EQ(r.exit_code, 0) << c.keys;
        EXPECT_EQ(r.journal.screens.size(), c.screens) << c.keys;
        EXPECT_EQ(screen_mode(session.scratch), 3) << c.keys;
    }
}

// Started outside a language set, the front end says on standard error where the bundled sets
// are, in one line, and starts all the same; inside one (a catalogue, or a language directory
// with its pictures) it says nothing. The PC screen never shows the hint.
TEST(FrontEndStartUp, OutsideALanguageSetOneLineNamesTheBundledSets) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        bool hint;
    };
    const Case cases[] = {
        {"an empty directory", {}, true},
        {"short directories without pictures", {{"BIN/tool", "x"}, {"src/main.c", "x"}}, true},
        {"a catalogue", {{"english.qry", catalogue_bytes({"one"})}}, false},
        {"a catalogue in capitals", {{"ENGLISH.QRY", catalogue_bytes({"one"})}}, false},
        {"a language directory", {{"fre/1fre.gtd", phrase_picture(1, 1)}}, false},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        for (const auto& [path, bytes] : c.files) scratch.file(path, bytes);
        Result r = run(scratch, "veldranik", "");
        EXPECT_EQ(r.exit_code, 0) << c.what;
        if (!c.hint) {
            EXPECT_EQ(r.err, "") << c.what;
        } else {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": " << r.err;
            EXPECT_EQ(r.err.rfind("veldranik: no language set in this directory; the bundled "
                                  "sets are in /",
                                  0),
                      0u)
                << c.what << ": " << r.err;
            EXPECT_NE(r.err.find("veldranik-demo"), std::string::npos) << c.what;
        }
        ASSERT_FALSE(r.journal.screens.empty()) << c.what;
        for (const std::string& row : r.journal.screens.front().rows)
            EXPECT_EQ(row.find("bundled"), std::string::npos) << c.what << ": " << row;
    }
}

// The error report where it can be read: on a terminal, so that it waits for its key.
TEST(FrontEndErrors, ScreenModeTheAdapterLacksIsReported) {
    FrontEndSession session(5, "cga");
    Options terminal;
    terminal.terminal = true;
    Result r = session.run("  2x", terminal);
    EXPECT_EQ(r.exit_code, 0);
    ASSERT_EQ(r.journal.screens.size(), 4u);
    const Screen& report = r.journal.screens.back();
    std::string message;
    int at = 0;
    for (int row = 1; row <= 25 && !at; ++row)
        if (report.row(row).starts_with("Illegal function call in ")) at = row;
    ASSERT_NE(at, 0) << "no report on the screen";
    EXPECT_EQ(report.row(at + 2).substr(0, 31), "Hit any key to return to system");
    // The device question stays above the report; no child was started.
    EXPECT_EQ(report.row(10), padded(device_question));
    EXPECT_TRUE(r.journal.commands.empty());
    EXPECT_EQ(screen_mode(session.scratch), 3);
}

} // namespace
} // namespace e2e
