// The window under an X server of the test's own (Xvfb): what it shows, at which scale, the
// keys it passes on, how it starts and ends with the program on it, and that it sleeps.
#include "tests/window/x_display.h"

#include "pc/bios/video.h"
#include "pc/hardware/adapter.h"
#include "pc/hardware/modes.h"
#include "pc/monitor/render.h"
#include "tests/support/idle.h"
#include "tests/support/ppm.h"
#include "tests/support/prerequisite.h"
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <chrono>

#include <algorithm>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace window_test;

// A grab of the display.
using Grab = test_support::Ppm;
using test_support::parse_ppm;

const pc::AdapterFile* map_adapter(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    void* p = mmap(nullptr, sizeof(pc::AdapterFile), PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    return p == MAP_FAILED ? nullptr : static_cast<const pc::AdapterFile*>(p);
}

using test_support::exists;

class WindowTest : public ::testing::Test {
  protected:
    XServer x;
    test_support::ScratchDir scratch{test_support::ScratchDir::stay};
    std::string dir = scratch.path(), log = dir + "/window.log";
    std::vector<Child> children;
    std::vector<pid_t> windows;

    void SetUp() override {
        REQUIRE_PREREQUISITE(have_xvfb()) << "Xvfb is not installed (Debian package xvfb)";
        ASSERT_TRUE(start_x(x, 1600, 1200)) << "Xvfb did not start: " << describe(x);
    }

    void TearDown() override {
        for (Child& c : children)
            if (c.pid > 0 && wait_child(c, 0) < 0) {
                // SIGTERM first: the probe's adapter is removed as it ends.
                kill(c.pid, SIGTERM);
                if (wait_child(c, 5000) < 0) {
                    kill(c.pid, SIGKILL);
                    wait_child(c, 5000);
                }
            }
        for (pid_t w : windows)
            if (w > 0 && alive(w)) kill(w, SIGKILL);
        stop_x(x);
    }

    std::vector<std::string> env(std::vector<std::string> extra = {}) {
        extra.push_back("DISPLAY=" + x.display);
        extra.push_back("PCSCREEN_WINDOW_LOG=" + log);
        extra.push_back("PCSCREEN_SHOTS=" + dir);
        return environment(extra);
    }

    std::string x_tool(const std::vector<std::string>& argv) {
        int status = 0;
        return run(argv, env(), status);
    }

    Child& start_probe(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {bin_dir() + "/window_probe"};
        argv.insert(argv.end(), args.begin(), args.end());
        children.push_back(start(argv, env()));
        return children.back();
    }

    // Runs the viewer on its own on a sample picture, to its end, and maps the adapter it
    // made and left to its window (its path in `path`); nullptr, with the failure said, when
    // the viewer failed or its adapter is gone.
    const pc::AdapterFile* standalone_viewer(std::string& path) {
        std::string sample = std::string(VELDRANIK_TIFF_SAMPLES) + "/miniswhite-1c-1b.tiff";
        Child viewer = start({bin_dir() + "/ridireri", sample},
                             env({"TMPDIR=" + dir, "XDG_RUNTIME_DIR="}), true, bin_dir());
        int status = wait_child(viewer, 20000);
        if (status != 0) {
            ADD_FAILURE() << "the viewer ended with " << status;
            return nullptr;
        }
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().filename().string().rfind("pcscreen-", 0) == 0) path = e.path();
        if (path.empty()) {
            ADD_FAILURE() << "the viewer's adapter is gone with the viewer";
            return nullptr;
        }
        return map_adapter(path);
    }

    // The adapter that a started probe made (its path in `path`), mapped, and its window kept
    // for the clean-up; nullptr when the probe reported none.
    const pc::AdapterFile* probe_adapter(Child& probe, std::string& path) {
        if (!read_line(probe, path, 20000)) return nullptr;
        const pc::AdapterFile* a = map_adapter(path);
        if (a) windows.push_back(a->presenter.pid);
        return a;
    }

    // The X window whose title is `title`.
    std::string window_id(const std::string& title) {
        std::string id;
        wait_for(
            [&] {
                std::istringstream out(x_tool({"xdotool", "search", "--name", "^" + title + "$"}));
                return static_cast<bool>(std::getline(out, id)) && !id.empty();
            },
            10000);
        return id;
    }

    // True once the window has shown the change counter at `counter` or later.
    bool repainted(std::uint32_t counter) {
        return wait_for(
            [&] {
                std::istringstream in(read_file(log));
                std::string word;
                unsigned long value = 0;
                long long t = 0;
                while (in >> word) {
                    if (word == "repaint" && in >> value >> t && value >= counter) return true;
                }
                return false;
            },
            10000);
    }

    Grab grab(const std::string& id) {
        Grab g;
        EXPECT_TRUE(parse_ppm(x_tool({"import", "-window", id, "-depth", "8", "ppm:-"}), g))
            << "import gave no picture of window " << id;
        return g;
    }

    // Pixels of the window that differ from the 4:3 picture scaled by whole multiples and
    // centred on black, as far as it fits.
    static long differences(const Grab& g, const pc::render::Image& img, int& scale) {
        scale = std::min(g.width / img.width, g.height / img.height);
        if (scale < 1) return -1;
        int ox = (g.width - img.width * scale) / 2, oy = (g.height - img.height * scale) / 2;
        long wrong = 0;
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                int px = x - ox, py = y - oy;
                bool inside =
                    px >= 0 && py >= 0 && px < img.width * scale && py < img.height * scale;
                std::uint32_t want =
                    inside
                        ? img.pixels[static_cast<std::size_t>(py / scale) * img.width + px / scale]
                        : 0;
                if (g.pixels[static_cast<std::size_t>(y) * g.width + x] != want) ++wrong;
            }
        return wrong;
    }
};

void draw_text(const char* text) {
    for (const char* p = text; *p; ++p) pc::video::teletype(static_cast<std::uint8_t>(*p), 15);
}

TEST_F(WindowTest, ShowsEveryModeAsTheMonitorDid) {
    Child& probe = start_probe({"keys"});
    std::string path;
    ASSERT_TRUE(read_line(probe, path, 20000));
    setenv("PCSCREEN", path.c_str(), 1);
    pc::AdapterFile& a = pc::adapter();
    ASSERT_GT(a.presenter.pid, 0);
    windows.push_back(a.presenter.pid);
    std::string id = window_id("window_probe - pcscreen");
    ASSERT_FALSE(id.empty()) << describe(x);

    struct Case {
        const char* what;
        std::uint8_t mode;
        bool hercules;
        int scale; // in a window of 1280 x 960, made for 640 x 480 at twice the size
    };
    const Case cases[] = {
        {"80 x 25 text", pc::mode_text_colour, false, 2},
        {"640 x 200", pc::mode_cga_640x200, false, 2},
        {"640 x 350", pc::mode_ega_640x350, false, 2},
        {"640 x 480", pc::mode_vga_640x480, false, 2},
        {"720 x 348 Hercules", pc::mode_text_colour, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(pc::video::set_mode(c.mode));
        if (c.hercules) {
            // Hercules graphics: a stripe every 9th column in each of the four banks.
            a.hercules_graphics = 1;
            for (std::uint16_t bank = 0; bank < 4; ++bank)
                for (std::uint16_t i = 0; i < 90 * 87; i += 9) {
                    std::uint8_t v = static_cast<std::uint8_t>(0x81 >> bank);
                    pc::poke(0xB000, static_cast<std::uint16_t>(bank * 8192 + i), &v, 1);
                }
        } else {
            draw_text("The quick brown fox\r\n\xC9\xCD\xCD\xBB on row two ");
        }
        std::uint32_t counter = a.changes.load();
        ASSERT_TRUE(repainted(counter));
        pc::render::Image want = pc::render::with_aspect(pc::render::screen(a));
        Grab g = grab(id);
        ASSERT_EQ(g.width, 1280);
        ASSERT_EQ(g.height, 960);
        int scale = 0;
        EXPECT_EQ(differences(g, want, scale), 0);
        EXPECT_EQ(scale, c.scale);
        a.hercules_graphics = 0;
    }

    // A window smaller than the picture shows all of it, shrunk to fit and centred. The top
    // left quarter of 640 x 480 white:
    ASSERT_TRUE(pc::video::set_mode(pc::mode_vga_640x480));
    std::vector<std::uint8_t> white(40, 0xFF);
    for (std::uint16_t y = 0; y < 240; ++y)
        pc::poke(0xA000, static_cast<std::uint16_t>(y * 80), white.data(), 40);
    x_tool({"xdotool", "windowsize", id, "600", "300"});
    std::uint32_t counter = a.changes.load();
    ASSERT_TRUE(repainted(counter));
    // The window draws again once the X server has told it its new size. Until then the
    // server keeps the old picture's top left corner, white at both points looked at here.
    Grab g;
    for (int tries = 0; tries < 50; ++tries) {
        g = grab(id);
        if (g.width == 600 && g.height == 300 && g.pixels[75 * 600 + 200] == 0xFFFFFF &&
            g.pixels[75 * 600 + 50] == 0x000000)
            break;
        usleep(50000);
    }
    ASSERT_EQ(g.width, 600);
    ASSERT_EQ(g.height, 300);
    // 400 x 300 in the middle: white from x 100 to 300 and y 0 to 150, black elsewhere.
    long wrong = 0;
    for (int y = 0; y < 300; ++y)
        for (int col = 0; col < 600; ++col) {
            bool edge =
                std::abs(col - 100) <= 1 || std::abs(col - 300) <= 1 || std::abs(y - 150) <= 1;
            if (edge) continue;
            std::uint32_t want = col > 100 && col < 300 && y < 150 ? 0xFFFFFF : 0x000000;
            if (g.pixels[static_cast<std::size_t>(y) * 600 + col] != want) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(WindowTest, KeysReachTheProgramAsBiosCodes) {
    Child& probe = start_probe({"keys"});
    std::string path, line;
    const pc::AdapterFile* a = probe_adapter(probe, path);
    ASSERT_NE(a, nullptr);
    std::string id = window_id("window_probe - pcscreen");
    ASSERT_FALSE(id.empty()) << describe(x);
    x_tool({"xdotool", "windowfocus", "--sync", id});

    struct Case {
        const char* keys; // as xdotool names them
        const char* bios; // ASCII and scan code, hexadecimal
    };
    const Case cases[] = {
        {"a", "61 1E"},          {"shift+a", "41 1E"},    {"1", "31 02"},
        {"shift+1", "21 02"},    {"space", "20 39"},      {"Return", "0D 1C"},
        {"Escape", "1B 01"},     {"BackSpace", "08 0E"},  {"Tab", "09 0F"},
        {"Up", "00 48"},         {"Down", "00 50"},       {"Left", "00 4B"},
        {"Right", "00 4D"},      {"Home", "00 47"},       {"End", "00 4F"},
        {"Insert", "00 52"},     {"Delete", "00 53"},     {"F1", "00 3B"},
        {"F10", "00 44"},        {"F12", "00 86"},        {"ctrl+a", "01 1E"},
        {"ctrl+Left", "00 73"},  {"ctrl+Right", "00 74"}, {"ctrl+End", "00 75"},
        {"ctrl+Pause", "00 00"},
    };
    for (const Case& c : cases) {
        x_tool({"xdotool", "key", c.keys});
        ASSERT_TRUE(read_line(probe, line, 5000)) << c.keys << " gave nothing";
        EXPECT_EQ(line, c.bios) << c.keys;
    }

    // The close button ends the program as the end of its input does.
    pid_t window = a->presenter.pid;
    x_tool({bin_dir() + "/send_close", id});
    ASSERT_TRUE(read_line(probe, line, 5000));
    EXPECT_EQ(line, "end");
    EXPECT_EQ(wait_child(probe, 5000), 0);
    EXPECT_TRUE(wait_for([&] { return !alive(window); }, 5000));
    EXPECT_TRUE(wait_for([&] { return !exists(path); }, 5000)) << path << " is left behind";
}

TEST_F(WindowTest, AWindowKilledOutrightEndsTheInputAtOnce) {
    Child& probe = start_probe({"keys"}); // standard input on /dev/null: keys come from the window
    std::string path, line;
    const pc::AdapterFile* a = probe_adapter(probe, path);
    ASSERT_NE(a, nullptr);
    pid_t window = a->presenter.pid;
    ASSERT_TRUE(alive(window));
    kill(window, SIGKILL); // the probe started it and has not reaped it: it stays a zombie
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(read_line(probe, line, 3000)) << "the program still waits for a killed window";
    long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count());
    EXPECT_EQ(line, "end");
    EXPECT_LT(ms, 500) << "the end of input came late";
    EXPECT_EQ(wait_child(probe, 5000), 0);
    EXPECT_TRUE(wait_for([&] { return !exists(path); }, 5000)) << path << " is left behind";
}

// Windows started at once on one adapter: one shows it, every other says so and ends.
TEST_F(WindowTest, OnlyOneOfManyWindowsStartedAtOnceShowsAnAdapter) {
    int status = 0;
    std::string path = run({bin_dir() + "/pcscreen", "new"}, environment({}), status);
    ASSERT_EQ(status, 0);
    path.erase(path.find_last_not_of('\n') + 1);
    std::vector<std::string> on_adapter = env({"PCSCREEN=" + path});
    constexpr int count = 6;
    for (int i = 0; i < count; ++i)
        children.push_back(start({bin_dir() + "/pcscreen", "window"}, on_adapter, true));
    int refused = 0;
    std::vector<pid_t> running;
    for (Child& c : children) {
        int st = wait_child(c, 3000);
        if (st == 1) ++refused;
        if (st < 0) running.push_back(c.pid);
    }
    EXPECT_EQ(refused, count - 1);
    ASSERT_EQ(running.size(), 1u) << "windows showing the adapter at once";
    const pc::AdapterFile* a = map_adapter(path);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->presenter.pid.load(), running[0]);
    std::filesystem::remove(path);
}

TEST_F(WindowTest, ClosesWhenItsProgramEnds) {
    Child& probe = start_probe({"keys"});
    std::string path;
    const pc::AdapterFile* a = probe_adapter(probe, path);
    ASSERT_NE(a, nullptr);
    pid_t window = a->presenter.pid;
    ASSERT_TRUE(alive(window));
    ASSERT_GT(probe.pid, 0);
    kill(probe.pid, SIGTERM);
    wait_child(probe, 5000);
    EXPECT_TRUE(wait_for([&] { return !alive(window); }, 5000));
    EXPECT_FALSE(exists(path));
}

TEST_F(WindowTest, StaysAfterTheProgramThatAskedUntilAKey) {
    Child& probe = start_probe({"keep", "left on the screen"});
    std::string path;
    ASSERT_TRUE(read_line(probe, path, 20000));
    EXPECT_EQ(wait_child(probe, 5000), 0);
    const pc::AdapterFile* a = map_adapter(path);
    ASSERT_NE(a, nullptr);
    pid_t window = a->presenter.pid;
    windows.push_back(window);
    std::string id = window_id("window_probe - pcscreen \\(ended: any key closes\\)");
    ASSERT_FALSE(id.empty()) << describe(x);
    EXPECT_TRUE(alive(window));
    EXPECT_TRUE(exists(path));
    EXPECT_EQ(pc::render::text(*a).substr(0, 18), "left on the screen");

    x_tool({"xdotool", "windowfocus", "--sync", id});
    x_tool({"xdotool", "key", "space"});
    EXPECT_TRUE(wait_for([&] { return !alive(window); }, 5000));
    EXPECT_TRUE(wait_for([&] { return !exists(path); }, 5000)) << path << " is left behind";
}

TEST_F(WindowTest, ScreenshotKeyWritesThePictureOfShotAspect) {
    Child& probe = start_probe({"keys"});
    std::string path;
    const pc::AdapterFile* a = probe_adapter(probe, path);
    ASSERT_NE(a, nullptr);
    std::string id = window_id("window_probe - pcscreen");
    ASSERT_FALSE(id.empty()) << describe(x);
    x_tool({"xdotool", "windowfocus", "--sync", id});
    x_tool({"xdotool", "key", "Print"});
    std::string saved;
    ASSERT_TRUE(wait_for(
        [&] {
            std::istringstream in(read_file(log));
            std::string word, file;
            while (in >> word)
                if (word == "shot" && in >> file) saved = file;
            return !saved.empty();
        },
        5000));
    int status = 0;
    run({bin_dir() + "/pcscreen", "shot", dir + "/expected.png", "--aspect"},
        environment({"PCSCREEN=" + path}), status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(read_file(saved), read_file(dir + "/expected.png"));
    // The title says so for a few seconds, then names the program alone again.
    EXPECT_FALSE(window_id("window_probe - pcscreen - saved .*").empty());
    EXPECT_FALSE(window_id("window_probe - pcscreen").empty()) << "the note stays in the title";
}

// Like wait_for, but by the clock: each look here grabs the screen, which takes a while.
template <class F> bool wait_seconds(F done, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        usleep(20000);
    }
}

// The window's place and size as the X server has them.
struct Geometry {
    int x = -1, y = -1, width = -1, height = -1;
    bool operator==(const Geometry&) const = default;
};

// F11 and Alt+Enter, with and without a window manager: full screen shows the whole picture
// over the whole display (aspect-correct and centred: the display is 4:3 here, so it fills
// it), and the second press gives the window back its place and size and its picture.
TEST_F(WindowTest, FullScreenFillsTheDisplayAndGivesTheWindowBack) {
    struct Case {
        const char* what;
        bool window_manager;
        const char* key;
    };
    const Case cases[] = {{"no window manager", false, "F11"},
                          {"no window manager, Alt+Enter", false, "alt+Return"},
                          {"openbox", true, "F11"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.window_manager) {
            children.push_back(start({"/usr/bin/openbox", "--sm-disable"}, env()));
            ASSERT_TRUE(wait_for(
                [&] {
                    return x_tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"})
                               .find("window id") != std::string::npos;
                },
                10000))
                << "openbox did not start";
            // openbox names itself on the root window early in its start, and a window mapped
            // while it is still starting waits until it gets to the map request. It has
            // started when it rests, waiting for events.
            const test_support::IdleUse started =
                test_support::measure_idle({children.back().pid}, 0);
            ASSERT_TRUE(started.rested) << "openbox: " << started.report({"openbox"});
        }
        // Text at the top left of 640 x 480: an enlarged top-left corner would not match.
        Child& probe = start_probe({"keep", "Full screen, whole and centred"});
        std::string path;
        const pc::AdapterFile* a = probe_adapter(probe, path);
        ASSERT_NE(a, nullptr) << describe(x) << "\nwindow log:\n" << read_file(log);
        ASSERT_EQ(wait_child(probe, 20000), 0);
        pc::render::Image want = pc::render::with_aspect(pc::render::screen(*a));
        std::string id;
        wait_for(
            [&] {
                std::istringstream out(x_tool({"xdotool", "search", "--name", "^window_probe - "}));
                return static_cast<bool>(std::getline(out, id)) && !id.empty();
            },
            10000);
        ASSERT_FALSE(id.empty()) << describe(x);
        auto geometry = [&] {
            Geometry g;
            std::istringstream in(x_tool({"xdotool", "getwindowgeometry", "--shell", id}));
            for (std::string line; std::getline(in, line);) {
                std::size_t eq = line.find('=');
                if (eq == std::string::npos) continue;
                std::string key = line.substr(0, eq);
                int value = std::atoi(line.c_str() + eq + 1);
                if (key == "X") g.x = value;
                if (key == "Y") g.y = value;
                if (key == "WIDTH") g.width = value;
                if (key == "HEIGHT") g.height = value;
            }
            return g;
        };
        int scale = 0;
        Grab shown;
        ASSERT_TRUE(wait_seconds(
            [&] {
                shown = grab(id);
                return differences(shown, want, scale) == 0;
            },
            10))
            << "the window does not show the picture";
        const Geometry before = geometry();
        EXPECT_EQ(before.width, 1280);
        EXPECT_EQ(before.height, 960);

        x_tool({"xdotool", "windowfocus", "--sync", id});
        x_tool({"xdotool", "key", c.key});
        // The whole display: each of its pixels the picture's pixel at the same place.
        long wrong = -1;
        bool filled = wait_seconds(
            [&] {
                Grab root = grab("root");
                if (root.width != 1600 || root.height != 1200) return false;
                wrong = 0;
                for (int y = 0; y < root.height; ++y)
                    for (int col = 0; col < root.width; ++col) {
                        std::uint32_t p =
                            want.pixels[static_cast<std::size_t>(y * want.height / root.height) *
                                            want.width +
                                        static_cast<std::size_t>(col * want.width / root.width)];
                        if (root.pixels[static_cast<std::size_t>(y) * root.width + col] != p)
                            ++wrong;
                    }
                return wrong == 0;
            },
            5);
        EXPECT_TRUE(filled) << wrong << " pixels of the display differ from the picture";

        x_tool({"xdotool", "key", c.key});
        EXPECT_TRUE(wait_seconds([&] { return geometry() == before; }, 5))
            << "the window is " << geometry().width << " x " << geometry().height << " at "
            << geometry().x << "," << geometry().y << ", not " << before.width << " x "
            << before.height << " at " << before.x << "," << before.y;
        EXPECT_TRUE(wait_seconds(
            [&] {
                shown = grab(id);
                return shown.width == 1280 && differences(shown, want, scale) == 0 && scale == 2;
            },
            5))
            << "the window does not show the picture as before";

        // The next case starts on a bare server again.
        for (Child& child : children)
            if (child.pid > 0 && wait_child(child, 0) < 0) {
                kill(child.pid, SIGTERM);
                wait_child(child, 5000);
            }
        for (pid_t w : windows)
            if (w > 0 && alive(w)) kill(w, SIGTERM);
        wait_for([&] { return std::none_of(windows.begin(), windows.end(), alive); }, 5000);
        children.clear();
        windows.clear();
    }
}

TEST_F(WindowTest, SleepsWhileNothingChanges) {
    Child& probe = start_probe({"keys"});
    std::string path;
    const pc::AdapterFile* a = probe_adapter(probe, path);
    ASSERT_NE(a, nullptr);
    pid_t window = a->presenter.pid;
    ASSERT_FALSE(window_id("window_probe - pcscreen").empty()) << describe(x);
    // Its first screen drawn and the first exposes repainted, the window rests; from then on
    // it uses no CPU at all while nothing changes, as the other presenters.
    const test_support::IdleUse use = test_support::measure_idle({window});
    EXPECT_TRUE(use.idle()) << "while nothing changed, " << use.report({"the window"});
}

// The viewer run alone with a window on its adapter: the picture's pixels lie at the top left
// of the window, each one a square of the window's scale.
TEST_F(WindowTest, ShowsThePictureOfTheViewer) {
    std::string sample = std::string(VELDRANIK_TIFF_SAMPLES) + "/miniswhite-1c-1b";
    REQUIRE_PREREQUISITE(exists(bin_dir() + "/ridireri")) << "ridireri is not built";
    int status = 0;
    std::string path = run({bin_dir() + "/pcscreen", "new"}, environment({}), status);
    ASSERT_EQ(status, 0);
    path.erase(path.find_last_not_of('\n') + 1);
    std::vector<std::string> on_adapter = env({"PCSCREEN=" + path});
    children.push_back(start({bin_dir() + "/pcscreen", "window"}, on_adapter));
    std::string id = window_id("pcscreen");
    ASSERT_FALSE(id.empty()) << describe(x);
    const pc::AdapterFile* a = map_adapter(path);
    ASSERT_NE(a, nullptr);

    Child viewer = start({bin_dir() + "/ridireri", sample + ".tiff"}, on_adapter, true, bin_dir());
    ASSERT_EQ(wait_child(viewer, 10000), 0);
    ASSERT_TRUE(repainted(a->changes.load()));
    Grab g = grab(id);
    ASSERT_EQ(g.width, 1280);
    ASSERT_EQ(g.height, 960);

    // The reference decode (PBM P4: a set bit is black); the screen shows white for 0.
    std::string pbm = read_file(sample + ".pbm");
    std::istringstream in(pbm);
    std::string magic;
    int w = 0, h = 0;
    in >> magic >> w >> h;
    in.get();
    std::size_t start_of_bits = static_cast<std::size_t>(in.tellg());
    const int row_bytes = (w + 7) / 8, k = 2;
    long wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x0 = 0; x0 < w; ++x0) {
            auto byte = static_cast<std::uint8_t>(pbm[start_of_bits + y * row_bytes + x0 / 8]);
            std::uint32_t want = (byte >> (7 - x0 % 8) & 1) ? 0x000000 : 0xFFFFFF;
            for (int dy = 0; dy < k; ++dy)
                for (int dx = 0; dx < k; ++dx)
                    if (g.pixels[static_cast<std::size_t>(y * k + dy) * g.width + x0 * k + dx] !=
                        want)
                        ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(g.pixels[static_cast<std::size_t>(h * k + 1) * g.width], 0u) << "below the picture";
    int quit = 0;
    run({bin_dir() + "/send_close", id}, env(), quit);
    unlink(path.c_str());
}

// Run on its own, the viewer makes the adapter; its window keeps showing the picture after the
// viewer has ended, until a key, and then removes the adapter.
TEST_F(WindowTest, StandaloneViewerLeavesItsPictureUntilAKey) {
    std::string path;
    const pc::AdapterFile* a = standalone_viewer(path);
    ASSERT_NE(a, nullptr);
    windows.push_back(a->presenter.pid);
    // The title says the program has ended.
    std::string id = window_id("ridireri - pcscreen \\(ended: any key closes\\)");
    ASSERT_FALSE(id.empty()) << describe(x);
    ASSERT_TRUE(repainted(a->changes.load()));

    pc::render::Image shown = pc::render::with_aspect(pc::render::screen(*a));
    long lit = std::count(shown.pixels.begin(), shown.pixels.end(), 0xFFFFFFu);
    EXPECT_GT(lit, 1000) << "no picture on the screen";
    int scale = 0;
    EXPECT_EQ(differences(grab(id), shown, scale), 0);

    x_tool({"xdotool", "windowfocus", "--sync", id});
    x_tool({"xdotool", "key", "space"});
    EXPECT_TRUE(wait_for([&] { return !alive(a->presenter.pid) && !exists(path); }, 10000))
        << "the window stayed after a key, or left its adapter behind";
}

// The viewer has ended and left its screen to the window; the window is killed outright and
// cannot remove the adapter itself: it goes all the same.
TEST_F(WindowTest, StandaloneViewersAdapterGoesWhenItsWindowIsKilled) {
    std::string path;
    const pc::AdapterFile* a = standalone_viewer(path);
    ASSERT_NE(a, nullptr);
    pid_t window = a->presenter.pid.load();
    ASSERT_TRUE(alive(window));
    kill(window, SIGKILL);
    EXPECT_TRUE(wait_for([&] { return !exists(path); }, 5000)) << path << " is left behind";
}

// Without a display server the programs run as before and say once how to see the screen.
TEST(WindowStart, WithoutADisplayTheProgramRunsAndSaysHowToSeeTheScreen) {
    struct Case {
        const char* what;
        std::vector<std::string> env;
        int hints;
    };
    const Case cases[] = {
        {"no display server", {}, 1},
        {"a display server that does not answer", {"DISPLAY=:987"}, 1},
        {"PCSCREEN_WINDOW=none", {"DISPLAY=:987", "PCSCREEN_WINDOW=none"}, 0},
    };
    for (const Case& c : cases) {
        Child probe = start({bin_dir() + "/window_probe", "keys"}, environment(c.env), true);
        std::string line, out;
        int hints = 0;
        while (read_line(probe, line, 20000)) {
            out += line + "\n";
            if (line.find("pcscreen shot") != std::string::npos) ++hints;
        }
        EXPECT_EQ(wait_child(probe, 5000), 0) << c.what;
        EXPECT_EQ(hints, c.hints) << c.what << ":\n" << out;
        EXPECT_NE(out.find("end\n"), std::string::npos) << c.what << ":\n" << out;
    }
}

} // namespace
