// The keyboard service: redirected input gives one key a byte and then the end of input; the
// adapter's ring carries keys between processes; every key wait saves the screen.
#include "pc/bios/keyboard.h"
#include "pc/hardware/presenter_record.h"
#include "pc/monitor/observers.h"
#include "pc/monitor/png.h"
#include "tests/pc/adapter_fixture.h"
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>
#include <vector>

namespace {

using pc::keyboard::Key;
using pc_test::test_adapter;
using test_support::ScratchDir;

// A child running `body` with `stdin_path` as its standard input, started by start_child;
// finish_child gives what it wrote to `out`.
struct Child {
    pid_t pid = -1;
    int out = -1;
};
template <typename Body> Child start_child(const std::string& stdin_path, Body body) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        int in = open(stdin_path.c_str(), O_RDONLY);
        dup2(in, 0);
        std::string out = body();
        (void)!write(fds[1], out.data(), out.size());
        _exit(0);
    }
    close(fds[1]);
    return {pid, fds[0]};
}
std::string finish_child(Child child) {
    if (child.pid < 0) return "pipe failed";
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(child.out, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    close(child.out);
    waitpid(child.pid, nullptr, 0);
    return out;
}
template <typename Body> std::string in_child(const std::string& stdin_path, Body body) {
    return finish_child(start_child(stdin_path, body));
}

std::string describe(Key k) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02X%02X ", k.scan, k.ascii);
    return buf;
}

TEST(Keyboard, RedirectedInputIsOneKeyAByteThenTheEnd) {
    ScratchDir dir;
    test_adapter();
    dir.file("keys", std::string("a\r\x1b") + '\0' + "\x03" + "9");
    std::string got = in_child(dir.path() + "/keys", [] {
        std::string out;
        Key k;
        while (pc::keyboard::read_key(k)) out += describe(k);
        return out + "end";
    });
    // A byte 0 is Ctrl-2 (scan 03h), not Ctrl-Break; byte 3 is Ctrl-C.
    EXPECT_EQ(got, "1E61 1C0D 011B 0300 2E03 0A39 end");
}

// A key file from an editor: each line end is one Enter, whichever way it is written; Ctrl-V
// types the byte after it as it is (Ctrl-V LF is Ctrl-J, Ctrl-V Ctrl-V is Ctrl-V).
TEST(Keyboard, LineEndsOfAKeyFileAreEnter) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* keys;
    };
    const Case cases[] = {
        {"LF", "a\nb\n", "1E61 1C0D 3062 1C0D end"},
        {"CR LF", "a\r\nb\r\n", "1E61 1C0D 3062 1C0D end"},
        {"CR", "a\rb\r", "1E61 1C0D 3062 1C0D end"},
        {"blank lines", "\n\r\n\r\r\n\n", "1C0D 1C0D 1C0D 1C0D 1C0D end"},
        {"LF CR is two", "\n\r", "1C0D 1C0D end"},
        {"Ctrl-V LF", "\x16\n\x16\r\x16\x16", "1C0A 1C0D 2F16 end"},
        {"Ctrl-V at the end", "a\x16", "1E61 end"},
        {"CR, Ctrl-V LF", "\r\x16\n", "1C0D 1C0A end"},
    };
    ScratchDir dir;
    test_adapter();
    for (const Case& c : cases) {
        dir.file("keys", c.bytes);
        std::string got = in_child(dir.path() + "/keys", [] {
            std::string out;
            Key k;
            while (pc::keyboard::read_key(k)) out += describe(k);
            return out + "end";
        });
        EXPECT_EQ(got, c.keys) << c.what;
        // Looking ahead for a waiting key takes the LF of a CR LF with it, not a key.
        got = in_child(dir.path() + "/keys", [] {
            std::string out;
            Key k;
            while (pc::keyboard::key_waiting() && pc::keyboard::read_key(k)) out += describe(k);
            return out + "end";
        });
        EXPECT_EQ(got, c.keys) << c.what << ", looking ahead";
    }
}

TEST(Keyboard, EveryKeyWaitSavesTheScreenToTheJournal) {
    ScratchDir dir;
    test_adapter();
    dir.file("keys", "xy");
    std::string journal = dir.path() + "/journal";
    setenv("PCSCREEN_JOURNAL", journal.c_str(), 1);
    // As a program does at start-up: the journal watches every key wait.
    pc::monitor::install_observers(pc::render::write_screen_png);
    in_child(dir.path() + "/keys", [] {
        Key k;
        while (pc::keyboard::read_key(k)) {
        }
        return std::string();
    });
    unsetenv("PCSCREEN_JOURNAL");
    std::ifstream log(journal + "/journal.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    // Three waits: two keys and the one that found the end of input.
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& line : lines) {
        ASSERT_EQ(line.rfind("screen ", 0), 0u) << line;
        std::string name = journal + "/" + line.substr(7);
        EXPECT_TRUE(std::ifstream(name + ".txt").good()) << name;
        EXPECT_TRUE(std::ifstream(name + ".png").good()) << name;
    }
}

TEST(Keyboard, TheRingCarriesKeysFromAnotherProcessToTheWindowsReader) {
    pc::AdapterFile& a = test_adapter();
    pc::keyboard::flush();
    // Standard input on /dev/null: keys come from the window only, while it is alive.
    pid_t window = fork();
    if (window == 0) {
        pause();
        _exit(0);
    }
    a.presenter.owns = pc::presenter_owns_keyboard;
    a.presenter.pid = window;
    Child reader = start_child("/dev/null", [] {
        std::string out;
        Key k;
        for (int i = 0; i < 2 && pc::keyboard::read_key(k); ++i) out += describe(k);
        return out;
    });
    // The keys come from this process once the reader sleeps in its wait, so that they wake it.
    EXPECT_TRUE(test_support::wait_until_asleep(reader.pid, 5000)) << "the reader never waited";
    pc::keyboard::push_key({0, pc::keyboard::scan::f1});
    pc::keyboard::push_key({'q', 0x10});
    std::string got = finish_child(reader);
    EXPECT_EQ(got, "3B00 1071 ");
    // A window that is gone ends the input.
    kill(window, SIGKILL);
    waitpid(window, nullptr, 0);
    got = in_child("/dev/null", [] {
        Key k;
        return std::string(pc::keyboard::read_key(k) ? "key" : "end");
    });
    EXPECT_EQ(got, "end");
    a.presenter.pid = 0;
}

// Reads from `fd` until `want` has come or `ms` have passed; gives what came.
std::string read_until(int fd, const std::string& want, int ms) {
    std::string got;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got.find(want) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[64];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

TEST(Keyboard, ATerminalThatHangsUpEndsTheInputThoughHangUpsAreIgnored) {
    test_adapter();
    pc::keyboard::flush();
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // As under nohup: the hang-up signal does not end the program.
        signal(SIGHUP, SIG_IGN);
        dup2(report[1], 3);
        execl(KEY_PROBE, KEY_PROBE, nullptr);
        _exit(127);
    }
    close(report[1]);
    ASSERT_EQ(write(master, "a", 1), 1);
    EXPECT_EQ(read_until(report[0], "1E61 ", 5000), "1E61 ");
    close(master); // the terminal goes away
    std::string rest = read_until(report[0], "end", 3000);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(report[0]);
    EXPECT_EQ(rest, "end") << "the program went on waiting for keys from a terminal that is gone";
}

// The terminal a presenter took over is read by the presenter alone: a program on it takes
// its keys from the ring. On any other terminal, or once that presenter is gone, the program
// reads its terminal itself.
TEST(Keyboard, AProgramOnThePresentersTerminalTakesItsKeysFromTheRing) {
    pc::AdapterFile& a = test_adapter();
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    struct Case {
        const char* name;
        bool same_terminal;
        pid_t presenter;
        bool ring;
    };
    const Case cases[] = {
        {"its terminal", true, getpid(), true},
        {"another terminal", false, getpid(), false},
        {"a presenter that is gone", true, gone, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc::keyboard::flush();
        int master = -1, slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        struct stat st {};
        ASSERT_EQ(fstat(slave, &st), 0);
        a.presenter.pid = c.presenter;
        a.presenter.owns = pc::presenter_owns_keyboard;
        a.presenter.terminal = c.same_terminal ? st.st_rdev : st.st_rdev + 1;
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(master);
            login_tty(slave);
            dup2(report[1], 3);
            execl(KEY_PROBE, KEY_PROBE, nullptr);
            _exit(127);
        }
        close(report[1]);
        // A line typed at the terminal, and a key through the ring.
        ASSERT_EQ(write(master, "a\r", 2), 2);
        ASSERT_TRUE(pc::keyboard::push_key({'q', 0x10}));
        std::string got = read_until(report[0], c.ring ? "1071 " : "1E61 ", 5000);
        if (c.ring) {
            EXPECT_EQ(got, "1071 ");
            // The program left the terminal as it was (a reader of it puts it in raw mode
            // first), and the typed line is still waiting there (it gets there a moment
            // after it is written).
            struct termios modes {};
            ASSERT_EQ(tcgetattr(slave, &modes), 0);
            EXPECT_TRUE(modes.c_lflag & ICANON);
            EXPECT_EQ(read_until(slave, "\n", 5000), "a\n");
        } else {
            EXPECT_NE(got.find("1E61 "), std::string::npos) << got;
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(report[0]);
        close(master);
        close(slave);
    }
    a.presenter.pid = 0;
    a.presenter.terminal = 0;
}

TEST(Keyboard, ScanCodesOfAUsKeyboard) {
    const std::pair<char, std::uint8_t> cases[] = {
        {'1', 0x02}, {'0', 0x0B}, {'=', 0x0D},  {'q', 0x10},  {']', 0x1B},
        {'a', 0x1E}, {'`', 0x29}, {'\\', 0x2B}, {'z', 0x2C},  {'/', 0x35},
        {' ', 0x39}, {'Q', 0x10}, {'?', 0x35},  {'\t', 0x0F}, {'\x1A', 0x2C}};
    for (auto [ascii, scan] : cases)
        EXPECT_EQ(pc::keyboard::scan_for_ascii(static_cast<std::uint8_t>(ascii)), scan) << ascii;
}

} // namespace
