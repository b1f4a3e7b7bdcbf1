// The front end in a terminal as a user over ssh has one (tmux, no display server): what the
// terminal shows, the keys typed there, the host key, and the terminal given back as it was
// however the presenter ends.
#include "tests/support/idle.h"
#include "tests/support/process.h"
#include "tests/terminal/terminal_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace terminal_test;

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The journal's screen NNNNNN.txt as rows without their trailing blanks.
std::vector<std::string> journal_rows(const std::string& journal, int n) {
    char name[16];
    std::snprintf(name, sizeof name, "/%06d.txt", n);
    std::vector<std::string> rows;
    std::istringstream in(read_file(journal + name));
    std::string line;
    while (std::getline(in, line)) rows.push_back(rtrim(line));
    return rows;
}

bool has_screen(const std::string& journal, int n) {
    char name[16];
    std::snprintf(name, sizeof name, "/%06d.txt", n);
    return exists(journal + name);
}

int count_screens(const std::string& journal) {
    int n = 0;
    while (has_screen(journal, n + 1)) ++n;
    return n;
}

// The row of the screen that contains `text`, or -1.
int row_with(const std::vector<std::string>& rows, const std::string& text) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
}

// Cells of symbol art: the block elements, quadrants, sextants and braille.
int picture_cells(const std::vector<std::string>& rows) {
    int n = 0;
    for (const std::string& r : rows)
        for (std::size_t i = 0; i + 2 < r.size(); ++i) {
            auto b0 = static_cast<unsigned char>(r[i]), b1 = static_cast<unsigned char>(r[i + 1]);
            if (b0 == 0xE2 && (b1 == 0x96 || b1 == 0xA0 || b1 == 0xA1 || b1 == 0xA2 || b1 == 0xA3))
                ++n;
        }
    return n;
}

std::string join(const std::vector<std::string>& rows) {
    std::string s;
    for (const auto& r : rows) s += r + "\n";
    return s;
}

// The front end started from a shell in a terminal of its own, the way the README says, with
// the terminal's modes saved before and after it.
struct FrontEnd {
    ScratchDir dir{ScratchDir::stay};
    Tmux tmux;
    std::string journal = dir.at("journal");
    std::vector<std::string> screen() { return tmux.screen("s"); }

    bool start(int cols = 80, int rows = 25, const std::string& extra_env = "",
               const std::string& program = "'" + bin("veldranik") + "'") {
        std::ofstream script(dir.at("run.sh"));
        script << "stty -a > '" << dir.at("before") << "'\n"
               << "cd '" << demo_dir() << "' && " << extra_env << " PCSCREEN_JOURNAL='" << journal
               << "' " << program << "\n"
               << "echo \"EXIT $?\"\n"
               << "stty -a > '" << dir.at("after") << "'\n"
               << "exec sleep 600\n";
        script.close();
        return tmux.start("s", cols, rows, "sh '" + dir.at("run.sh") + "'");
    }
    bool wait_text(const std::string& text, int ms = 15000) {
        return wait_for([&] { return tmux.screen_text("s").find(text) != std::string::npos; }, ms);
    }
    bool wait_screen(int n, int ms = 15000) {
        return wait_for([&] { return has_screen(journal, n); }, ms);
    }
    // The front end's process and its presenter.
    pid_t program() {
        std::vector<pid_t> c = children(tmux.pane_pid("s"));
        return c.empty() ? 0 : c[0];
    }
    pid_t presenter() {
        pid_t p = program();
        for (pid_t c : children(p)) {
            std::string cmd = read_file("/proc/" + std::to_string(c) + "/cmdline");
            if (cmd.find("term") != std::string::npos) return c;
        }
        return 0;
    }
    // The terminal's modes after the program are those before it (`resized`: but for its
    // size, on the first line).
    void expect_terminal_as_before(bool resized = false) {
        ASSERT_TRUE(wait_for([&] { return exists(dir.at("after")); }, 10000));
        wait_for([&] { return !read_file(dir.at("after")).empty(); }, 2000);
        std::string before = read_file(dir.at("before")), after = read_file(dir.at("after"));
        if (resized) {
            before.erase(0, before.find('\n'));
            after.erase(0, after.find('\n'));
        }
        EXPECT_EQ(after, before);
    }
};

TEST(TerminalFrontEnd, ANewUserOverSshGoesFromTheNoticesToFrenchAndQuits) {
    FrontEnd f;
    ASSERT_TRUE(f.start());
    // The first notice, row for row as the front end wrote it; the host key on the last row.
    ASSERT_TRUE(f.wait_screen(1));
    ASSERT_TRUE(f.wait_text("press any key to continue")) << join(f.screen());
    std::vector<std::string> notice = journal_rows(f.journal, 1), shown = f.screen();
    ASSERT_EQ(shown.size(), 25u);
    for (std::size_t r = 0; r < 24; ++r) EXPECT_EQ(rtrim(shown[r]), notice[r]) << "row " << r;
    EXPECT_NE(shown[24].find("Ctrl-] ends the program"), std::string::npos) << shown[24];

    // Keys typed at the terminal reach the program: the second notice, the speech device.
    f.tmux.keys("s", {"Enter"});
    ASSERT_TRUE(f.wait_screen(2));
    ASSERT_TRUE(f.wait_text(journal_rows(f.journal, 2)[1])) << join(f.screen());
    f.tmux.keys("s", {"Enter"});
    ASSERT_TRUE(f.wait_screen(3));
    ASSERT_TRUE(f.wait_text("Do you have (1) A Speech Thing")) << join(f.screen());

    // The world map: a picture in symbols, its one line of text as text.
    f.tmux.keys("s", {"3"});
    ASSERT_TRUE(f.wait_screen(4));
    ASSERT_TRUE(f.wait_text("press any key to continue")) << join(f.screen());
    ASSERT_TRUE(wait_for([&] { return picture_cells(f.screen()) > 200; }, 5000))
        << join(f.screen());

    // The first phrase: the menu, the phrase and the translation with its pronunciation read
    // as text.
    f.tmux.keys("s", {"Enter"});
    ASSERT_TRUE(f.wait_screen(5));
    ASSERT_TRUE(f.wait_text("1 MAP  2 LANGUAGE")) << join(f.screen());
    ASSERT_TRUE(f.wait_text("Do you speak JAPANESE ?")) << join(f.screen());
    ASSERT_TRUE(f.wait_text("Nihongo o hanashimasu ka?")) << join(f.screen());
    shown = f.screen();
    std::vector<std::string> phrase = journal_rows(f.journal, 5);
    int menu = row_with(shown, "1 MAP"), line = row_with(shown, "Do you speak JAPANESE");
    EXPECT_EQ(rtrim(shown[static_cast<std::size_t>(menu)]),
              phrase[static_cast<std::size_t>(row_with(phrase, "1 MAP"))]);
    EXPECT_EQ(rtrim(shown[static_cast<std::size_t>(line)]),
              phrase[static_cast<std::size_t>(row_with(phrase, "Do you speak JAPANESE"))]);
    std::vector<std::string> above(shown.begin(), shown.begin() + line);
    EXPECT_GE(row_with(above, "日本語を話しますか？"), 0) << "no translation above the phrase:\n"
                                                          << join(shown);
    EXPECT_LT(row_with(above, "日本語を話しますか？"), row_with(above, "Nihongo o hanashimasu"));
    EXPECT_EQ(picture_cells({shown[static_cast<std::size_t>(menu)]}), 0);

    // The list, a page on, and back to the menu.
    f.tmux.keys("s", {"3"});
    ASSERT_TRUE(f.wait_text("(M)ore questions")) << join(f.screen());
    EXPECT_TRUE(f.wait_text("15 See you later.")) << join(f.screen());
    f.tmux.keys("s", {"M"});
    ASSERT_TRUE(f.wait_text("18 Please speak more slowly.")) << join(f.screen());
    f.tmux.keys("s", {"P"});
    ASSERT_TRUE(f.wait_text("Enter the number you want:")) << join(f.screen());
    f.tmux.keys("s", {"1", "Enter"});
    ASSERT_TRUE(f.wait_text("1 Do you speak this language?")) << join(f.screen());

    // French by its name.
    int before = count_screens(f.journal);
    f.tmux.keys("s", {"2"});
    ASSERT_TRUE(f.wait_screen(before + 1));
    f.tmux.keys("s", {"-l", "french"});
    f.tmux.keys("s", {"Enter"});
    ASSERT_TRUE(f.wait_text("FRENCH")) << join(f.screen());
    EXPECT_TRUE(f.wait_text("1 MAP  2 LANGUAGE")) << join(f.screen());

    // 9 and Y: the program ends, the shell's terminal is as it was.
    f.tmux.keys("s", {"9"});
    ASSERT_TRUE(f.wait_text("Do you really want to QUIT <Y>es or <N>o")) << join(f.screen());
    f.tmux.keys("s", {"Y"});
    ASSERT_TRUE(f.wait_text("EXIT 0")) << join(f.screen());
    f.expect_terminal_as_before();
}

TEST(TerminalFrontEnd, TheHostKeyEndsTheProgramAndGivesTheTerminalBack) {
    FrontEnd f;
    ASSERT_TRUE(f.start());
    ASSERT_TRUE(f.wait_text("press any key to continue")) << join(f.screen());
    f.tmux.keys("s", {"C-]"});
    ASSERT_TRUE(f.wait_text("EXIT 0")) << join(f.screen());
    f.expect_terminal_as_before();
    // The shell's screen is back: the notice was on the alternate screen only.
    EXPECT_EQ(f.tmux.screen_text("s").find("VELDRANIK"), std::string::npos);
}

// A presenter that is killed, hung up or ended: the program ends as when its window goes,
// and no terminal is left in raw mode.
TEST(TerminalFrontEnd, APresenterThatDiesEndsTheProgramAndTheTerminalIsRestored) {
    for (int sig : {SIGKILL, SIGHUP, SIGTERM}) {
        FrontEnd f;
        ASSERT_TRUE(f.start());
        ASSERT_TRUE(f.wait_text("press any key to continue")) << join(f.screen());
        pid_t presenter = f.presenter();
        ASSERT_GT(presenter, 0) << "signal " << sig;
        kill(presenter, sig);
        ASSERT_TRUE(f.wait_text("EXIT 0")) << "signal " << sig << "\n" << join(f.screen());
        f.expect_terminal_as_before();
        EXPECT_EQ(f.tmux.screen_text("s").find("VELDRANIK"), std::string::npos) << sig;
    }
}

TEST(TerminalFrontEnd, AResizeRedrawsAndTheProgramGoesOn) {
    FrontEnd f;
    ASSERT_TRUE(f.start(80, 25));
    ASSERT_TRUE(f.wait_screen(1));
    ASSERT_TRUE(f.wait_text("press any key to continue")) << join(f.screen());
    f.tmux.tmux({"resize-window", "-t", "s", "-x", "100", "-y", "40"});
    ASSERT_TRUE(wait_for([&] { return f.screen().size() == 40; }, 5000));
    std::vector<std::string> notice = journal_rows(f.journal, 1);
    ASSERT_TRUE(wait_for(
        [&] {
            std::vector<std::string> s = f.screen();
            return s.size() == 40 && rtrim(s[3]) == notice[3] && rtrim(s[22]) == notice[22];
        },
        5000))
        << join(f.screen());
    // Smaller than the screen: one line says what size it needs; the keys still go to the
    // program.
    f.tmux.tmux({"resize-window", "-t", "s", "-x", "60", "-y", "20"});
    ASSERT_TRUE(wait_for([&] { return f.screen().size() == 20; }, 5000));
    ASSERT_TRUE(f.wait_text("Needs a terminal of 80 x 25 or more; this one is 60 x 20"))
        << join(f.screen());
    f.tmux.keys("s", {"Enter"});
    ASSERT_TRUE(f.wait_screen(2));
    EXPECT_TRUE(f.program() > 0 && alive(f.program()));
    f.tmux.keys("s", {"C-]"});
    ASSERT_TRUE(f.wait_text("EXIT 0")) << join(f.screen());
    f.expect_terminal_as_before(true);
}

// The front end's processes: itself, its presenter and any program it runs (the viewer of a
// picture), with their names for a message.
void program_tree(pid_t pid, std::vector<pid_t>& pids, std::vector<std::string>& names) {
    pids.push_back(pid);
    std::string name = read_file("/proc/" + std::to_string(pid) + "/comm");
    names.push_back(name.substr(0, name.find('\n')) + " (" + std::to_string(pid) + ")");
    for (pid_t c : children(pid)) program_tree(c, pids, names);
}

// While the screen does not change, the front end waiting for a key and its presenter use no
// CPU at all, as the window and the browser's server do: on a notice of text, and on the
// world map, a picture in symbols.
TEST(TerminalFrontEnd, ProgramAndPresenterSleepWhileTheScreenDoesNotChange) {
    FrontEnd f;
    ASSERT_TRUE(f.start());
    struct Moment {
        const char* name;
        std::vector<std::string> keys; // typed to come to it from the last
        int screen;                    // the journal's screen it shows
        bool picture;                  // a picture in symbols
    };
    const Moment moments[] = {{"the first notice", {}, 1, false},
                              {"the world map", {"Enter", "Enter", "3"}, 4, true}};
    for (const Moment& m : moments) {
        for (std::size_t i = 0; i < m.keys.size(); ++i) {
            f.tmux.keys("s", {m.keys[i]});
            ASSERT_TRUE(f.wait_screen(m.screen - static_cast<int>(m.keys.size() - 1 - i)))
                << m.name;
        }
        ASSERT_TRUE(f.wait_screen(m.screen)) << m.name;
        ASSERT_TRUE(f.wait_text("press any key to continue")) << m.name << "\n" << join(f.screen());
        if (m.picture) {
            ASSERT_TRUE(wait_for([&] { return picture_cells(f.screen()) > 200; }, 5000))
                << join(f.screen());
        }
        ASSERT_GT(f.presenter(), 0) << m.name;
        // The tree once all of it waits: a picture for the journal may still be on its way.
        std::vector<pid_t> pids;
        std::vector<std::string> names;
        wait_for(
            [&] {
                pids.clear();
                names.clear();
                program_tree(f.program(), pids, names);
                return std::all_of(pids.begin(), pids.end(),
                                   [](pid_t p) { return test_support::process_state(p) == 'S'; });
            },
            10000);
        const test_support::IdleUse use = test_support::measure_idle(pids);
        EXPECT_TRUE(use.idle()) << "on " << m.name << ", " << use.report(names);
    }
    f.tmux.keys("s", {"C-]"});
    ASSERT_TRUE(f.wait_text("EXIT 0")) << join(f.screen());
}

// The viewer run on its own leaves its picture: in the terminal it stays until a key, and only
// then does the shell get its terminal back.
TEST(TerminalViewer, ThePictureOfTheViewerRunAloneStaysUntilAKey) {
    FrontEnd f;
    ASSERT_TRUE(f.start(80, 25, "", "'" + bin("ridireri") + "' world1.gtd"));
    ASSERT_TRUE(f.wait_text("the program has ended: any key closes")) << join(f.screen());
    EXPECT_GT(picture_cells(f.screen()), 200) << join(f.screen());
    // The viewer and its presenter both asleep, waiting for the key: the shell cannot go on
    // until they end.
    EXPECT_TRUE(test_support::wait_until_asleep(f.program(), 5000)) << "the viewer never waited";
    EXPECT_TRUE(test_support::wait_until_asleep(f.presenter(), 5000))
        << "the presenter never waited";
    EXPECT_EQ(f.tmux.screen_text("s").find("EXIT"), std::string::npos) << "the shell went on";
    EXPECT_TRUE(f.program() > 0 && alive(f.program()));
    f.tmux.keys("s", {"Space"});
    ASSERT_TRUE(f.wait_text("EXIT 0")) << join(f.screen());
    f.expect_terminal_as_before();
}

// `pcscreen term` by hand in a second terminal: the running program's screen with keys, and
// the program goes on after it leaves.
TEST(TerminalAttach, ASecondTerminalShowsTheRunningAdapterAndLeavesItRunning) {
    ScratchDir dir{ScratchDir::stay};
    int status = 0;
    std::string adapter = dir.at("adapter");
    run({bin("pcscreen"), "new", adapter}, clean_environment(), status);
    ASSERT_EQ(status, 0);
    std::string journal = dir.at("journal");
    Tmux tmux;
    ASSERT_TRUE(tmux.start("program", 80, 25,
                           "cd '" + demo_dir() + "' && PCSCREEN='" + adapter +
                               "' PCSCREEN_WINDOW=none PCSCREEN_JOURNAL='" + journal + "' '" +
                               bin("veldranik") + "'; exec sleep 600"));
    ASSERT_TRUE(wait_for([&] { return has_screen(journal, 1); }, 15000));
    ASSERT_TRUE(tmux.start("second", 80, 25,
                           "PCSCREEN='" + adapter + "' '" + bin("pcscreen") +
                               "' term; echo \"TERM-EXIT $?\"; exec sleep 600"));
    ASSERT_TRUE(wait_for(
        [&] { return tmux.screen_text("second").find("VELDRANIK") != std::string::npos; }, 10000))
        << tmux.screen_text("second");
    EXPECT_NE(tmux.screen_text("second").find("Ctrl-] leaves; the program goes on"),
              std::string::npos);
    tmux.keys("second", {"Enter"});
    ASSERT_TRUE(wait_for([&] { return has_screen(journal, 2); }, 10000));
    tmux.keys("second", {"C-]"});
    ASSERT_TRUE(wait_for(
        [&] { return tmux.screen_text("second").find("TERM-EXIT 0") != std::string::npos; }, 10000))
        << tmux.screen_text("second");
    std::vector<pid_t> program = children(tmux.pane_pid("program"));
    ASSERT_FALSE(program.empty());
    EXPECT_TRUE(alive(program[0])) << "the program ended with the second terminal";
    // It still takes keys (from its own terminal).
    tmux.keys("program", {"Enter"});
    EXPECT_TRUE(wait_for([&] { return has_screen(journal, 3); }, 10000));
}

} // namespace
