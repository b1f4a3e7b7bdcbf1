// Names from outside on their way to the user's own terminal: a file name holding escape
// sequences is shown escaped there, and reaches the PC's screen as the DOS program wrote it.
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

// A name that would set the terminal's title and colours if its bytes went through.
const std::string hostile = "a\x1b]2;owned\x07\x1b[31mb\x9b"
                            "2J.gtd";
const std::string shown = "a\\x1B]2;owned\\x07\\x1B[31mb\\x9B2J.gtd";

bool raw_escape_in(const std::string& out) {
    return out.find("\x1b]2;owned") != std::string::npos ||
           out.find("\x1b[31m") != std::string::npos || out.find('\x9b') != std::string::npos;
}

TEST(HostTerminalText, TheViewersErrorShowsTheNameEscapedOnARealTerminal) {
    Scratch scratch;
    Options terminal;
    terminal.terminal = true;
    terminal.args = {hostile};
    Result r = run(scratch, "ridireri", "", terminal);
    EXPECT_NE(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("Error opening " + shown + "."), std::string::npos)
        << "[" << r.out << "] [" << r.err << "]";
    EXPECT_FALSE(raw_escape_in(r.out)) << "[" << r.out << "] [" << r.err << "]";
}

TEST(HostTerminalText, OnThePcScreenTheNameStaysAsTheProgramWroteIt) {
    Scratch scratch;
    Options options;
    options.args = {"/C", "ridireri " + hostile};
    run(scratch, "command", "", options);
    std::string text;
    for (const std::string& row : screen_text(scratch)) text += row + "\n";
    EXPECT_NE(text.find("Error opening a"), std::string::npos) << text;
    EXPECT_EQ(text.find("\\x1B"), std::string::npos) << "escaped on the PC's screen: " << text;
}

} // namespace
} // namespace e2e
