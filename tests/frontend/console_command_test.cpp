// Running children through the command interpreter: the cursor handed over and taken back,
// and the errors when nothing can be started.
#include "tests/frontend/console_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using console_test::fresh_console;
using console_test::screen_row;
using console_test::trimmed_row;

TEST(RunCommand, ChildOutputStartsAtTheCursorAndTheCursorComesBack) {
    console::ConsoleState& s = fresh_console();
    unsetenv("COMSPEC"); // the interpreter beside this program
    console::move_cursor(10, 5);
    console::run_command("NOSUCHPROGRAM with words");
    EXPECT_EQ(trimmed_row(10), "    Bad command or file name");
    EXPECT_EQ(s.row * 100 + s.column, 1101);
    console::print_inline("after");
    EXPECT_EQ(trimmed_row(11), "after");
}

TEST(RunCommand, CursorLeftOnRow25GetsALineBreak) {
    console::ConsoleState& s = fresh_console();
    unsetenv("COMSPEC");
    console::move_cursor(25, 1);
    console::run_command("NOSUCHPROGRAM");
    // The child's line feed scrolled the whole screen, the Console's line break the window.
    EXPECT_EQ(trimmed_row(23), "Bad command or file name");
    EXPECT_EQ(s.row * 100 + s.column, 2401);
}

TEST(RunCommandDeath, LineTooLongOrNoInterpreter) {
    fresh_console();
    unsetenv("COMSPEC");
    console::move_cursor(3, 1);
    EXPECT_EXIT(console::run_command(console::Text(125, 'x')), testing::ExitedWithCode(0), "");
    EXPECT_EQ(trimmed_row(4), "Illegal function call in TestBody");

    fresh_console();
    setenv("COMSPEC", "/nonexistent/COMMAND.COM", 1);
    console::move_cursor(6, 1);
    EXPECT_EXIT(console::run_command("ridireri world1.gtd"), testing::ExitedWithCode(0), "");
    EXPECT_EQ(trimmed_row(7), "Illegal function call in TestBody");
    unsetenv("COMSPEC");
}

} // namespace
