// The adapter file: shared by processes, outliving its writer, refused when foreign or
// damaged, removed by the process that made it implicitly.
#include "pc/bios/video.h"
#include "pc/hardware/adapter.h"
#include "pc/hardware/presenter_record.h"
#include "pc/monitor/render.h"
#include "tests/support/files.h"
#include "tests/support/run.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using test_support::ScratchDir;

// Runs `pcscreen text` on an adapter file; gives its exit status and standard error.
int pcscreen_text(const std::string& adapter, std::string& err) {
    test_support::Launch l;
    l.argv = {PC_BIN_DIR "/pcscreen", "text"};
    l.env = test_support::environment({}, {"PCSCREEN=" + adapter});
    l.input_fd = 0;
    l.output = test_support::Launch::dropped;
    l.errors = test_support::Launch::apart;
    const test_support::Ran r = test_support::run(l);
    err = r.err;
    return r.status;
}

using test_support::read_file;

// First: it forks before this process attaches to any adapter.
TEST(AdapterFile, ImplicitAdapterIsRemovedWhenItsMakerEnds) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    if (child == 0) {
        unsetenv("PCSCREEN");
        setenv("PCSCREEN_WINDOW", "none", 1);
        pc::adapter();
        std::string made = pc::adapter_path();
        bool env_set = std::getenv("PCSCREEN") && made == std::getenv("PCSCREEN");
        made += env_set ? "\n" : "?\n";
        (void)!write(fds[1], made.data(), made.size());
        std::exit(0); // the normal end runs the removal
    }
    close(fds[1]);
    char buf[4096] = {};
    ASSERT_GT(read(fds[0], buf, sizeof buf - 1), 0);
    int status;
    waitpid(child, &status, 0);
    std::string made(buf);
    ASSERT_EQ(made.back(), '\n') << "PCSCREEN was not set for the children: " << made;
    made.pop_back();
    EXPECT_FALSE(std::filesystem::exists(made)) << made;
}

TEST(AdapterFile, RefusesForeignAndDamagedFiles) {
    ScratchDir dir;
    std::string good = pc::create_adapter_file(dir.path() + "/good");
    std::string bytes = read_file(good);
    ASSERT_EQ(bytes.size(), sizeof(pc::AdapterFile));
    EXPECT_EQ(pc::validate_adapter(bytes.data(), bytes.size()), "");

    struct Case {
        const char* name;
        std::size_t offset; // byte to change, or npos to cut the file short
        char value;
        const char* reason;
    };
    const Case cases[] = {
        {"magic", 0, 'X', "wrong signature"},
        {"version", offsetof(pc::AdapterFile, layout_version), 9, "layout version"},
        {"card", offsetof(pc::AdapterFile, card), 77, "unknown card"},
        {"mode", offsetof(pc::AdapterFile, bios_mode), 0x13, "unknown video mode"},
        {"cursor", offsetof(pc::AdapterFile, cursor_row), 40, "cursor outside"},
        {"ring", offsetof(pc::AdapterFile, keyboard) + offsetof(pc::KeyRing, tail), 99,
         "keyboard ring"},
        {"short", std::string::npos, 0, "size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string damaged = bytes;
        if (c.offset == std::string::npos)
            damaged.resize(1000);
        else
            damaged[c.offset] = c.value;
        std::string path = dir.path() + "/" + c.name;
        std::ofstream(path, std::ios::binary) << damaged;
        std::string err;
        EXPECT_EQ(pcscreen_text(path, err), 3);
        EXPECT_NE(err.find("not an adapter file"), std::string::npos) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    }
    std::string err;
    EXPECT_EQ(pcscreen_text(dir.path() + "/missing", err), 3);
    EXPECT_NE(err.find("cannot open"), std::string::npos) << err;
    std::filesystem::create_symlink(good, dir.path() + "/link");
    EXPECT_EQ(pcscreen_text(dir.path() + "/link", err), 3);
    EXPECT_NE(err.find("link (PCSCREEN) is a symbolic link; name the adapter file itself"),
              std::string::npos)
        << err;
    EXPECT_EQ(pcscreen_text(good, err), 0) << err;
}

TEST(AdapterFile, WritesAreSharedAndOutliveTheWriter) {
    ScratchDir dir;
    std::string path = pc::create_adapter_file(dir.path() + "/screen");
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t child = fork();
    if (child == 0) {
        setenv("PCSCREEN", path.c_str(), 1);
        pc::video::set_mode(0x11);
        pc::video::set_cursor(1, 2);
        pc::video::write_char('W', 1);
        char c = 1;
        (void)!write(ready[1], &c, 1);
        (void)!read(done[0], &c, 1); // stay alive until the parent has looked
        pc::video::set_cursor(1, 3);
        pc::video::write_char('X', 1);
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    setenv("PCSCREEN", path.c_str(), 1);
    // The writer is still running: its write is already visible here.
    std::string screen = pc::render::text(pc::adapter());
    EXPECT_EQ(screen.substr(81 + 2, 1), "W");
    ASSERT_EQ(write(done[1], &c, 1), 1);
    int status;
    waitpid(child, &status, 0);
    // And what it wrote after stays once it has ended.
    screen = pc::render::text(pc::adapter());
    EXPECT_EQ(screen.substr(81 + 2, 2), "WX");
    EXPECT_EQ(pc::adapter().bios_mode, 0x11);
}

// Two processes take turns through the change counter alone, a thousand times each: every
// wait ends with the other's change, never at its timeout (a lost wake-up would sleep there).
TEST(AdapterFile, AChangeWakesAProcessSleepingOnTheCounter) {
    pc::AdapterFile& a = pc::adapter();
    constexpr int rounds = 1000;
    constexpr int timeout_ms = 5000;
    // Sleeps while the counter holds `seen`; false when a sleep lasted the whole timeout.
    auto wait_past = [&](std::uint32_t seen) {
        while (a.changes.load() == seen) {
            const auto begin = std::chrono::steady_clock::now();
            if (pc::wait_for_change(seen, timeout_ms) == seen &&
                std::chrono::steady_clock::now() - begin >=
                    std::chrono::milliseconds(timeout_ms - 100))
                return false;
        }
        return true;
    };
    // The parent makes the counter start + 1, 3, 5, ..., the child start + 2, 4, 6, ...
    const std::uint32_t start = a.changes.load();
    pid_t child = fork();
    if (child == 0) {
        int timeouts = 0;
        for (std::uint32_t i = 0; i < rounds; ++i) {
            if (!wait_past(start + 2 * i)) ++timeouts;
            pc::note_change();
            if (timeouts > 0) break;
        }
        _exit(timeouts == 0 ? 0 : 1);
    }
    int timeouts = 0;
    for (std::uint32_t i = 0; i < rounds; ++i) {
        pc::note_change();
        if (!wait_past(start + 2 * i + 1)) ++timeouts;
        if (timeouts > 0) break;
    }
    EXPECT_EQ(timeouts, 0);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other side timed out";
    if (timeouts == 0) {
        EXPECT_EQ(a.changes.load(), start + 2 * rounds);
    }
    EXPECT_EQ(a.change_waiters.load(), 0) << "every sleeper counted itself out";
}

// Another program cuts the adapter short while the interpreter waits at its prompt: the next
// key it draws lies past the file's end. It ends with a message, as on a damaged adapter. Cut
// to nothing, even its header is gone: the clean-up on the way out must not touch it, and an
// adapter the interpreter made itself is removed.
TEST(AdapterFile, CutShortWhileInUseEndsWithAMessage) {
    struct Case {
        const char* what;
        bool made_by_the_interpreter;
        off_t cut_to;
    };
    const Case cases[] = {
        {"video memory cut away", false, 4096},
        {"everything cut away, the interpreter's own adapter", true, 0},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        std::string path =
            c.made_by_the_interpreter ? "" : pc::create_adapter_file(dir.path() + "/screen");
        int keys[2], err[2];
        ASSERT_EQ(pipe(keys), 0);
        ASSERT_EQ(pipe(err), 0);
        pid_t child = fork();
        if (child == 0) {
            dup2(keys[0], 0);
            dup2(err[1], 2);
            close(keys[1]);
            close(err[0]);
            if (path.empty()) {
                unsetenv("PCSCREEN");
                unsetenv("XDG_RUNTIME_DIR");
                setenv("TMPDIR", dir.path().c_str(), 1);
                setenv("PCSCREEN_WINDOW", "none", 1);
            } else {
                setenv("PCSCREEN", path.c_str(), 1);
            }
            execl(PC_BIN_DIR "/command", "command", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(keys[0]);
        close(err[1]);
        // The prompt on the screen: the interpreter waits for a key.
        std::string screen;
        for (int i = 0; i < 100 && screen.find('>') == std::string::npos; ++i) {
            usleep(20 * 1000);
            if (c.made_by_the_interpreter)
                for (const auto& e : std::filesystem::directory_iterator(dir.path()))
                    path = e.path();
            if (path.empty()) continue;
            std::string bytes = read_file(path);
            if (bytes.size() == sizeof(pc::AdapterFile))
                screen = bytes.substr(offsetof(pc::AdapterFile, memory) + 0x18000, 160);
        }
        ASSERT_NE(screen.find('>'), std::string::npos) << c.what << ": no prompt";
        ASSERT_EQ(truncate(path.c_str(), c.cut_to), 0);
        ASSERT_EQ(write(keys[1], "x", 1), 1);
        close(keys[1]);
        std::string message;
        char buf[512];
        ssize_t n;
        while ((n = read(err[0], buf, sizeof buf)) > 0) message.append(buf, std::size_t(n));
        close(err[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << c.what << ": ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 3) << c.what;
        EXPECT_EQ(message, "pcscreen: the adapter " + path +
                               " (PCSCREEN) was cut short by another program while in use\n")
            << c.what;
        if (c.made_by_the_interpreter) {
            EXPECT_FALSE(std::filesystem::exists(path)) << c.what << ": " << path << " is left";
        }
    }
}

// Cut short while a program it started runs: the interpreter ends as above, but only once
// that program has ended too (its output has nowhere to go, so it ends at its next write).
TEST(AdapterFile, CutShortWhileAProgramRunsTheInterpreterWaitsForIt) {
    ScratchDir dir;
    const std::string path = pc::create_adapter_file(dir.path() + "/screen");
    const std::string pid_file = dir.path() + "/probe.pid";
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    pid_t child = fork();
    if (child == 0) {
        dup2(err[1], 2);
        close(err[0]);
        setenv("PCSCREEN", path.c_str(), 1);
        setenv("PC_PROBE_PID", pid_file.c_str(), 1);
        // Output that the interpreter draws, then a pause, then more.
        execl(PC_BIN_DIR "/command", "command", "/C", PC_BIN_DIR "/pc_argv_probe", "--wait", "200",
              "--raw", "drawn", "--wait", "800", "--raw", "more", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(err[1]);
    pid_t probe = 0;
    for (int i = 0; i < 200 && probe <= 0; ++i) {
        usleep(10 * 1000);
        std::ifstream in(pid_file);
        in >> probe;
    }
    ASSERT_GT(probe, 0) << "the program did not start";
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    std::string message;
    char buf[512];
    ssize_t n;
    while ((n = read(err[0], buf, sizeof buf)) > 0) message.append(buf, std::size_t(n));
    close(err[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // The interpreter reaped it: nothing of that number runs on.
    bool left_running = kill(probe, 0) == 0;
    if (left_running) kill(probe, SIGKILL);
    EXPECT_FALSE(left_running) << "the interpreter ended while its program still ran";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(message, "pcscreen: the adapter " + path +
                           " (PCSCREEN) was cut short by another program while in use\n");
}

// A program that made its adapter and is killed outright runs no clean-up of its own; the
// adapter goes all the same.
TEST(AdapterFile, ImplicitAdapterGoesWhenItsMakerIsKilled) {
    ScratchDir dir;
    int keys[2];
    ASSERT_EQ(pipe(keys), 0);
    pid_t child = fork();
    if (child == 0) {
        dup2(keys[0], 0);
        close(keys[1]);
        unsetenv("PCSCREEN");
        unsetenv("XDG_RUNTIME_DIR");
        setenv("TMPDIR", dir.path().c_str(), 1);
        setenv("PCSCREEN_WINDOW", "none", 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        execl(PC_BIN_DIR "/command", "command", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(keys[0]);
    auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        return names;
    };
    for (int i = 0; i < 200 && entries().empty(); ++i) usleep(10 * 1000);
    ASSERT_EQ(entries().size(), 1u) << "the interpreter made no adapter";
    usleep(100 * 1000); // at its prompt
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(keys[1]);
    for (int i = 0; i < 200 && !entries().empty(); ++i) usleep(10 * 1000);
    EXPECT_TRUE(entries().empty()) << entries()[0] << " is left behind";
}

TEST(AdapterFile, VideoPointerStaysInsideVideoMemory) {
    ScratchDir dir;
    setenv("PCSCREEN", pc::create_adapter_file(dir.path() + "/p").c_str(), 1);
    EXPECT_NE(pc::video_pointer(0xA000, 0, 0x20000), nullptr);
    EXPECT_NE(pc::video_pointer(0xB800, 0x7FFF, 1), nullptr);
    EXPECT_EQ(pc::video_pointer(0xB800, 0x8000, 1), nullptr);
    EXPECT_EQ(pc::video_pointer(0x9FFF, 0x000F, 1), nullptr);
    EXPECT_EQ(pc::video_pointer(0xB000, 0xFFFF, 2), nullptr);
}

// One presenter at a time holds the record; what it owns is what the machine asks. A
// presenter that has ended leaves its number, and the next one takes the record over.
TEST(PresenterRecord, OneLivePresenterHoldsItAndOneThatIsGoneIsTakenOver) {
    auto a = std::make_unique<pc::AdapterFile>();
    const auto self = static_cast<std::int32_t>(getpid());
    EXPECT_EQ(pc::presenter_owning(*a, 0), 0);

    EXPECT_EQ(pc::claim_presenter(*a, pc::presenter_owns_keyboard, 7), 0);
    EXPECT_EQ(a->presenter.pid.load(), self);
    EXPECT_EQ(a->presenter.terminal.load(), 7u);
    EXPECT_EQ(pc::presenter_owning(*a, pc::presenter_owns_keyboard), self);
    EXPECT_EQ(pc::presenter_owning(*a, pc::presenter_owns_speaker), 0);
    EXPECT_EQ(pc::presenter_owning(*a, pc::presenter_owns_keyboard | pc::presenter_owns_speaker),
              0);
    pc::release_presenter(*a);
    EXPECT_EQ(a->presenter.pid.load(), 0);

    // A live presenter keeps it; one that has ended does not.
    pid_t other = fork();
    if (other == 0) {
        pause();
        _exit(0);
    }
    a->presenter.pid = other;
    a->presenter.owns = pc::presenter_owns_speaker;
    EXPECT_EQ(pc::claim_presenter(*a, pc::presenter_owns_keyboard, 0), other);
    EXPECT_EQ(pc::presenter_owning(*a, pc::presenter_owns_speaker), other);
    pc::release_presenter(*a); // not this process's: stays
    EXPECT_EQ(a->presenter.pid.load(), other);
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
    EXPECT_EQ(pc::presenter_owning(*a, 0), 0);
    EXPECT_EQ(pc::claim_presenter(*a, pc::presenter_owns_keyboard | pc::presenter_owns_speaker, 0),
              0);
    EXPECT_EQ(pc::presenter_owning(*a, pc::presenter_owns_speaker), self);
    EXPECT_EQ(a->presenter.terminal.load(), 0u);
}

} // namespace
