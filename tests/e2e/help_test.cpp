// --help and --version of the tools (pcscreen, SAY, mklang, command): usage with every verb
// and option on standard output, status 0. The interpreter takes them only as its whole
// command line; after /C they belong to the program it runs.
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace e2e
