// --help and --version of the tools (pcscreen, SAY, mklang, command) and of the front end: usage
// with every verb and option on standard output, status 0. The interpreter takes them only as its
// whole command line; after /C they belong to the program it runs.
#include "tests/e2e/harness.h"
#include "tests/support/run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace e2e {
namespace {

TEST(ProgramHelp, HelpNamesEveryVerbAndOptionAndVersionIsTheProjects) {
    struct Case {
        const char* program;
        std::vector<std::string> names; // every verb and option its help must show
    };
    const Case cases[] = {
        {"pcscreen",
         {"new", "text", "shot", "--aspect", "peek", "window", "--help", "--version", "PCSCREEN"}},
        {"SAY", {"/Q", "/PISP", "/Pdevice", "/T", "--help", "--version", "SDL_AUDIODRIVER"}},
        {"mklang", {"--png", "--only", "--no-voices", "--quiet", "--help", "--version"}},
        {"command", {"/C", "EXIT", "PATH", "--help", "--version"}},
        {"veldranik", {"veldranik-demo", "PCSCREEN_WINDOW", "--help", "--version"}},
    };
    Scratch scratch;
    for (const Case& c : cases) {
        Options help;
        help.args = {"--help"};
        Result r = run(scratch, c.program, "", help);
        EXPECT_EQ(r.exit_code, 0) << c.program;
        EXPECT_EQ(r.err, "") << c.program;
        EXPECT_NE(r.out.find("sage: "), std::string::npos) << c.program << ": " << r.out;
        for (const std::string& name : c.names)
            EXPECT_NE(r.out.find(name), std::string::npos) << c.program << " lacks " << name;

        Options version;
        version.args = {"--version"};
        r = run(scratch, c.program, "", version);
        EXPECT_EQ(r.exit_code, 0) << c.program;
        EXPECT_EQ(r.out, std::string(c.program) + " (veldranik) " VELDRANIK_VERSION "\n");
        EXPECT_EQ(r.err, "") << c.program;
    }
}

TEST(ProgramHelp, TheFrontEndReadsNoOtherCommandLine) {
    // --help with more words is no help request: the front end starts as it always does.
    Scratch scratch;
    Options options;
    options.args = {"--help", "now"};
    Result r = run(scratch, "veldranik", "", options);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out.find("Usage: veldranik"), std::string::npos) << r.out;
    std::vector<std::string> rows = screen_text(scratch);
    ASSERT_FALSE(rows.empty());
    bool notice = false;
    for (const std::string& row : rows)
        notice = notice || row.find_first_not_of(' ') != std::string::npos;
    EXPECT_TRUE(notice) << "the front end drew nothing";
}

TEST(ProgramHelp, AfterSlashCTheWordsBelongToTheProgram) {
    Scratch scratch;
    Options options;
    options.args = {"/C", "SAY", "--help"};
    Result r = run(scratch, "command", "", options);
    EXPECT_EQ(r.exit_code, 0);
    std::vector<std::string> rows = screen_text(scratch);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].rfind("Usage: SAY FILES", 0), 0u) << rows[0];

    // An option that is not alone is no help request: the usage line, status 2.
    options.args = {"--help", "/C", "SAY"};
    r = run(scratch, "command", "", options);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("usage: command", 0), 0u) << r.err;
}

// A built manual page as man shows it (`stream` 1) or groff's warnings about it (2).
std::string man_output(const std::string& page, int stream) {
    test_support::Launch l;
    l.argv = {"man",   "--warnings", "-E",
              "UTF-8", "-l",         std::string(MAN_DIR) + "/" + page + ".1.gz"};
    l.env = test_support::environment({}, {"MANWIDTH=200"});
    l.input_fd = 0;
    if (stream == 1) {
        l.errors = test_support::Launch::discarded;
    } else {
        l.output = test_support::Launch::dropped;
        l.errors = test_support::Launch::apart;
    }
    const test_support::Ran r = test_support::run(l);
    return stream == 1 ? r.out : r.err;
}

// Each program's page renders without a warning and describes what its help names, the
// environment it reads and its exit status.
TEST(ManualPages, EveryPageNamesItsOptionsEnvironmentAndStatus) {
    struct Case {
        const char* page;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"veldranik",
         {"veldranik-demo", "PCSCREEN", "PCSCREEN_WINDOW", "PCSCREEN_CARD", "PCSCREEN_JOURNAL",
          "PCSCREEN_SHOTS", "COMSPEC", "SDL_AUDIODRIVER", "english.qry", "F11", "Alt+Enter",
          "Ctrl-V", "--help", "--version"}},
        {"ridireri", {"-v", "-mc", "-mm", "-mv", "-?", "CGA.BGI", "EGAVGA.BGI", "HERC.BGI"}},
        {"pcscreen",
         {"new", "text", "shot", "--aspect", "peek", "window", "term", "serve", "--listen",
          "--help", "--version", "PCSCREEN_CARD", "PCSCREEN_WINDOW", "PCSCREEN_JOURNAL",
          "PCSCREEN_TERMINAL_GRAPHICS", "XDG_RUNTIME_DIR"}},
        {"SAY",
         {"/Q", "/PISP", "/Pdevice", "/T", "--help", "--version", "SDL_AUDIODRIVER", "play-error"}},
        {"mklang", {"--png", "--only", "--no-voices", "--quiet", "--help", "--version"}},
        {"command", {"/C", "EXIT", "PATH", "COMSPEC", "--help", "--version"}},
    };
    for (const Case& c : cases) {
        std::string text = man_output(c.page, 1);
        ASSERT_FALSE(text.empty()) << c.page << ": man shows nothing";
        EXPECT_EQ(man_output(c.page, 2), "") << c.page;
        for (const char* heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "EXAMPLES"})
            EXPECT_NE(text.find(std::string("\n") + heading + "\n"), std::string::npos)
                << c.page << " lacks " << heading;
        for (const std::string& name : c.names)
            EXPECT_NE(text.find(name), std::string::npos) << c.page << " lacks " << name;
    }
}

} // namespace
} // namespace e2e
