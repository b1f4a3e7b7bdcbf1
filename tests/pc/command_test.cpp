// The command interpreter: how run_command starts it, how it finds programs, and, end to end
// on a real adapter, that the line is never given to a shell and that a program's output is
// drawn at the BIOS cursor.
#include "pc/bios/video.h"
#include "pc/dos/console_stdio.h"
#include "pc/hardware/adapter.h"
#include "pc/monitor/observers.h"
#include "pc/monitor/png.h"
#include "pc/shell/command.h"
#include "tests/support/files.h"
#include "tests/support/run.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>

namespace {

using pc::command::RunError;
using test_support::ScratchDir;

const std::string interpreter_path = COMMAND_PROGRAM;
const std::string probe_path = PROBE_PROGRAM;

using test_support::read_file;

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> directory_listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Environment variables a test changes, put back afterwards.
class EnvGuard {
  public:
    explicit EnvGuard(std::initializer_list<const char*> names) {
        for (const char* n : names) {
            const char* v = std::getenv(n);
            saved_[n] = v ? std::optional<std::string>(v) : std::nullopt;
        }
    }
    ~EnvGuard() {
        for (const auto& [n, v] : saved_) {
            if (v)
                setenv(n.c_str(), v->c_str(), 1);
            else
                unsetenv(n.c_str());
        }
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// One adapter for the test process, made explicitly (it stays until the process ends).
class TestAdapter {
  public:
    TestAdapter() {
        setenv("PCSCREEN_WINDOW", "none", 1);
        path_ = pc::create_adapter_file(dir_.at("adapter"));
        setenv("PCSCREEN", path_.c_str(), 1);
        pc::adapter();
    }
    TestAdapter(const TestAdapter&) = delete;
    TestAdapter& operator=(const TestAdapter&) = delete;

  private:
    ScratchDir dir_{ScratchDir::stay};
    std::string path_;
};

void fresh_screen() {
    static TestAdapter adapter;
    ASSERT_TRUE(pc::video::set_mode(pc::mode_text_colour));
}

// A row of mode 03h text memory, trailing blanks dropped.
std::string screen_row(int row) {
    std::string text;
    const std::uint8_t* cells = pc::adapter().memory + 0x18000 + 2 * row * 80;
    for (int col = 0; col < 80; ++col) text += static_cast<char>(cells[2 * col]);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::pair<int, int> cursor() {
    int row = 0, col = 0;
    pc::video::get_cursor(row, col);
    return {row, col};
}

// Starts the interpreter with `args`, standard input from `input` (a file; else ours), and
// gives its exit status.
int run_interpreter(const std::vector<std::string>& args, const std::string& input = "") {
    test_support::Launch l;
    l.argv = {interpreter_path};
    l.argv.insert(l.argv.end(), args.begin(), args.end());
    l.env = test_support::environment({});
    l.input_fd = input.empty() ? 0 : open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (l.input_fd < 0) return -1;
    l.output = test_support::Launch::kept_output;
    test_support::Child c = test_support::start(l);
    if (!input.empty()) close(l.input_fd);
    return test_support::wait_child(c, -1);
}

TEST(CommandWords, SplitAtBlanksAndTabsOnly) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"ridireri .\\JAP\\12JAP.gtd", {"ridireri", ".\\JAP\\12JAP.gtd"}},
        {"SAY  .\\JAPZ\\12JAP.V*    /Plpt1 /T /Q",
         {"SAY", ".\\JAPZ\\12JAP.V*", "/Plpt1", "/T", "/Q"}},
        {"\ta\t b ", {"a", "b"}},
        {"x;touch y", {"x;touch", "y"}},
        {"echo \"a b\"|c", {"echo", "\"a", "b\"|c"}},
        {"", {}},
        {" \t ", {}},
    };
    for (const auto& [line, words] : cases)
        EXPECT_EQ(pc::command::split_words(line), words) << line;
}

class FindProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto exec = std::filesystem::perms(0755);
        s.file("bin/SAY", "", exec);
        s.file("bin/view.exe", "", exec);
        s.file("bin/Tool.COM", "", exec);
        s.file("bin/shared", "", exec);
        s.file("bin/notexec", "", std::filesystem::perms(0644));
        s.dir("bin/sub");
        s.file("path/onpath", "", exec);
        s.file("path/shared", "", exec);
        s.file("LOCAL", "", exec);
        setenv("PATH", ("::" + s.path() + "/path:").c_str(), 1);
    }
    EnvGuard env{"PATH"};
    ScratchDir s;
};

TEST_F(FindProgram, NamesWithAndWithoutExtensionInAnyCase) {
    const std::string bin = s.path() + "/bin";
    const std::pair<const char*, const char*> cases[] = {
        {"say", "/bin/SAY"},
        {"SAY.EXE", "/bin/SAY"},
        {"Say.com", "/bin/SAY"},
        {"VIEW", "/bin/view.exe"},
        {"view.EXE", "/bin/view.exe"},
        {"tool", "/bin/Tool.COM"},
        {"shared", "/bin/shared"}, // the directory comes before PATH
        {"ONPATH", "/path/onpath"},
        {"notexec", nullptr},
        {"sub", nullptr},
        {"local", nullptr}, // the current directory is not searched, nor are empty PATH entries
        {"", nullptr},
    };
    for (const auto& [name, expected] : cases) {
        std::optional<std::string> got = pc::command::find_program(name, bin);
        if (expected)
            EXPECT_EQ(got, s.path() + expected) << name;
        else
            EXPECT_FALSE(got.has_value()) << name << " gave " << got.value_or("");
    }
}

TEST_F(FindProgram, APathIsResolvedNotLookedUp) {
    EXPECT_EQ(pc::command::find_program(".\\BIN\\say", ""), "bin/SAY");
    EXPECT_EQ(pc::command::find_program("bin/VIEW", ""), "bin/view.exe");
    EXPECT_EQ(pc::command::find_program(".\\LOCAL", ""), "LOCAL");
    EXPECT_FALSE(pc::command::find_program("bin\\onpath", "").has_value());
}

TEST(ProgramPath, FindsTheInterpreterBesideTheRunningProgram) {
    EXPECT_EQ(pc::command::program_path("command"), interpreter_path);
    EXPECT_EQ(pc::command::program_path("COMMAND.COM"), interpreter_path);
    EXPECT_EQ(pc::command::own_directory(),
              std::filesystem::path(interpreter_path).parent_path().string());
}

// run_command with the probe as the interpreter: what it is started with.
class RunCommandProbe : public ::testing::Test {
  protected:
    void SetUp() override {
        // run_command reads the adapter's title: the same adapter as the later tests', or
        // this process would stay on one that the interpreters they start do not see.
        fresh_screen();
        // As a program does at start-up: command lines go to the journal.
        pc::monitor::install_observers(pc::render::write_screen_png);
        setenv("COMSPEC", probe_path.c_str(), 1);
        setenv("PC_PROBE_OUT", out.c_str(), 1);
        setenv("PCSCREEN_JOURNAL", (s.path() + "/journal").c_str(), 1);
    }
    EnvGuard env{"COMSPEC", "PC_PROBE_OUT", "PCSCREEN_JOURNAL"};
    ScratchDir s;
    std::string out = s.path() + "/probe.out";
    std::string journal = s.path() + "/journal/journal.log";
};

TEST_F(RunCommandProbe, LineOf124IsRunWithSlashC) {
    std::string line = "ridireri .\\JAP\\" + std::string(124 - 19, 'A') + ".gtd";
    ASSERT_EQ(line.size(), 124u);
    EXPECT_EQ(pc::command::run_command(line), RunError::none);
    EXPECT_EQ(read_lines(out), (std::vector<std::string>{"console=-", probe_path, "/C", line}));
    EXPECT_EQ(read_file(journal), "command " + line + "\n");
}

TEST_F(RunCommandProbe, LineOf125IsRefusedAndNothingStarts) {
    EXPECT_EQ(pc::command::run_command(std::string(125, 'A')), RunError::too_long);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(journal));
}

TEST_F(RunCommandProbe, EmptyLineStartsTheInterpreterAlone) {
    EXPECT_EQ(pc::command::run_command(""), RunError::none);
    EXPECT_EQ(read_lines(out), (std::vector<std::string>{"console=-", probe_path}));
}

TEST_F(RunCommandProbe, InterpreterThatCannotStart) {
    s.file("plain", "", std::filesystem::perms(0644));
    for (std::string comspec : {s.path() + "/missing", s.path() + "/plain"}) {
        setenv("COMSPEC", comspec.c_str(), 1);
        EXPECT_EQ(pc::command::run_command("SAY x"), RunError::no_interpreter) << comspec;
    }
    // The line is journalled before the start is tried.
    EXPECT_EQ(read_file(journal), "command SAY x\ncommand SAY x\n");
}

// The real interpreter on a real adapter.
class Interpreter : public ::testing::Test {
  protected:
    void SetUp() override {
        fresh_screen();
        unsetenv("COMSPEC");
        unsetenv("PCSCREEN_JOURNAL");
        setenv("PC_PROBE_OUT", out.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove(out); }
    EnvGuard env{"COMSPEC", "PC_PROBE_OUT", "PCSCREEN_JOURNAL"};
    ScratchDir s;
    // Outside the scratch directory, which must stay empty.
    std::string out =
        std::filesystem::temp_directory_path() / ("pc-probe-" + std::to_string(getpid()) + ".out");
};

TEST_F(Interpreter, EveryCharacterButBlanksIsLiteral) {
    EXPECT_EQ(pc::command::run_command("pc_argv_probe x;touch y $(id) a|b >f `id` *"),
              RunError::none);
    EXPECT_EQ(read_lines(out), (std::vector<std::string>{"console=1", probe_path, "x;touch", "y",
                                                         "$(id)", "a|b", ">f", "`id`", "*"}));
    EXPECT_TRUE(directory_listing(s.path()).empty());
}

TEST_F(Interpreter, UnknownProgramSaysSoAtTheCursor) {
    s.file("localprog", "", std::filesystem::perms(0755));
    for (const char* line : {"x;touch y", "a|b", "$(id)", "nosuchprogram arg", "localprog"}) {
        fresh_screen();
        pc::video::set_cursor(2, 0);
        EXPECT_EQ(pc::command::run_command(line), RunError::none);
        EXPECT_EQ(screen_row(2), "Bad command or file name") << line;
        EXPECT_EQ(cursor(), std::make_pair(3, 0)) << line;
    }
    EXPECT_EQ(directory_listing(s.path()), std::vector<std::string>{"localprog"});
}

TEST_F(Interpreter, RedirectionIsAnArgument) {
    pc::video::set_cursor(4, 0);
    EXPECT_EQ(pc::command::run_command("echo >f"), RunError::none);
    EXPECT_EQ(screen_row(4), ">f");
    EXPECT_TRUE(directory_listing(s.path()).empty());
}

TEST_F(Interpreter, ProgramOutputLandsAtTheBiosCursor) {
    struct Case {
        const char* line;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        // Through the console streams of the child itself.
        {"pc_argv_probe --print hello --print world", "hello", "world"},
        {"pc_argv_probe --eprint oops --print after", "oops", "after"},
        // Through the interpreter's pipe (a program that bypasses stdio).
        {"pc_argv_probe --raw piped --raw again", "piped", "again"},
    };
    for (const Case& c : cases) {
        fresh_screen();
        pc::video::set_cursor(5, 10);
        EXPECT_EQ(pc::command::run_command(c.line), RunError::none);
        // LF is drawn as CR LF: the second line starts in column 1.
        EXPECT_EQ(screen_row(5), std::string(10, ' ') + c.first) << c.line;
        EXPECT_EQ(screen_row(6), c.second) << c.line;
        EXPECT_EQ(cursor(), std::make_pair(7, 0)) << c.line;
    }
}

// What programs print reaches the screen as DOS's console drew it: a tab is blanks up to the
// next multiple of eight columns, wrapping at the end of the row.
TEST_F(Interpreter, ConsoleOutputExpandsTabs) {
    struct Case {
        int start_col;
        const char* text;
        const char* row;      // the text row after it
        int end_row, end_col; // where the cursor stands then
    };
    const Case cases[] = {
        {0, "\tx", "        x", 0, 9},
        {0, "abc\tx", "abc     x", 0, 9},
        {0, "abcdefgh\tx", "abcdefgh        x", 0, 17},
        {3, "\t\t", "", 0, 16},
        {76, "\tx", "", 1, 1},
    };
    for (const Case& c : cases) {
        fresh_screen();
        pc::video::set_cursor(0, c.start_col);
        pc::write_console(c.text);
        if (c.end_row == 0) {
            EXPECT_EQ(screen_row(0), c.row) << c.text;
        }
        EXPECT_EQ(cursor(), std::make_pair(c.end_row, c.end_col)) << c.start_col << c.text;
    }
    // The wrapped tab leaves the end of row 1 blank and goes on at the start of row 2.
    EXPECT_EQ(screen_row(1), "x");
}

TEST_F(Interpreter, JournalGetsTheLine) {
    pc::monitor::install_observers(pc::render::write_screen_png);
    setenv("PCSCREEN_JOURNAL", (s.path() + "/journal").c_str(), 1);
    EXPECT_EQ(pc::command::run_command("nosuchprogram .\\JAP\\12JAP.gtd"), RunError::none);
    EXPECT_EQ(read_file(s.path() + "/journal/journal.log"),
              "command nosuchprogram .\\JAP\\12JAP.gtd\n");
}

TEST_F(Interpreter, ExitCodeIsTheProgramsOwn) {
    EXPECT_EQ(run_interpreter({"/C", "true"}), 0);
    EXPECT_EQ(run_interpreter({"/C", "false"}), 1);
    EXPECT_EQ(run_interpreter({"/c", "pc_argv_probe", "a", "b"}), 0);
    EXPECT_EQ(read_lines(out), (std::vector<std::string>{"console=1", probe_path, "a", "b"}));
}

TEST_F(Interpreter, PromptLoopRunsTypedLinesUntilExit) {
    s.file("keys", "pc_argv_probe --print hi\rxx\b\bexit\r");
    std::string keys = s.path() + "/keys";
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(run_interpreter({}, keys), 0);
    EXPECT_EQ(screen_row(0), "C:\\>pc_argv_probe --print hi");
    EXPECT_EQ(screen_row(1), "hi");
    EXPECT_EQ(screen_row(2), "C:\\>exit");
    EXPECT_EQ(screen_row(3), "");
}

TEST_F(Interpreter, PromptLoopEndsWithItsInput) {
    s.file("keys", "pc_argv_probe --print one\r");
    std::string keys = s.path() + "/keys";
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(run_interpreter({}, keys), 0);
    EXPECT_EQ(screen_row(1), "one");
    EXPECT_EQ(screen_row(2), "C:\\>");
}

} // namespace
