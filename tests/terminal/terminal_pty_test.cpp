// pcscreen term in a pseudo-terminal of the test's own, which answers as a terminal with
// sixel graphics does: the picture it writes, decoded by libsixel's and ImageMagick's tools,
// is the screen's pixels. And a program that can show its screen nowhere says where it is.
#include "tests/support/ppm.h"
#include "tests/terminal/terminal_session.h"

#include "pc/bios/video.h"
#include "pc/hardware/adapter.h"
#include "pc/monitor/render.h"
#include "pc/speaker/wave.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <pty.h>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace terminal_test;

using test_support::parse_ppm;
using test_support::Ppm;

// Runs `pcscreen term` on a pseudo-terminal of cols x rows cells of cell_w x cell_h pixels
// that answers the device attributes with sixel; gives all it wrote until `enough` says so
// (or 10 s pass), after which Ctrl-] ends it. `answer` is what the terminal sends to the
// query; `in_time`, when given, tells whether `enough` came before the 10 s.
template <class F>
std::string run_term(const std::vector<std::string>& env, int cols, int rows, int cell_w,
                     int cell_h, F enough, int& status,
                     const std::string& answer = "\x1b[?62;4;22c", bool* in_time = nullptr) {
    struct winsize ws {};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_xpixel = static_cast<unsigned short>(cols * cell_w);
    ws.ws_ypixel = static_cast<unsigned short>(rows * cell_h);
    int master = -1;
    std::vector<std::string> e = env;
    std::vector<char*> ep;
    for (auto& s : e) ep.push_back(s.data());
    ep.push_back(nullptr);
    std::string program = bin("pcscreen");
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        char* argv[] = {program.data(), const_cast<char*>("term"), nullptr};
        execve(program.c_str(), argv, ep.data());
        _exit(127);
    }
    std::string out;
    bool answered = false, ended = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        struct pollfd p = {master, POLLIN, 0};
        int n = poll(&p, 1, 50);
        if (n > 0) {
            char buf[65536];
            ssize_t got = read(master, buf, sizeof buf);
            if (got <= 0) break;
            out.append(buf, static_cast<std::size_t>(got));
        }
        if (!answered && out.find("\x1b[c") != std::string::npos) {
            for (std::size_t at = 0; at < answer.size();) {
                ssize_t put = write(master, answer.data() + at, answer.size() - at);
                if (put > 0) {
                    at += static_cast<std::size_t>(put);
                    continue;
                }
                // The pty is full: read what the presenter wrote meanwhile.
                char buf[65536];
                ssize_t got = read(master, buf, sizeof buf);
                if (got <= 0) break;
                out.append(buf, static_cast<std::size_t>(got));
            }
            answered = true;
        }
        bool done = enough(out);
        if (!ended && in_time) *in_time = done;
        if (!ended && (done || std::chrono::steady_clock::now() > deadline)) {
            (void)!write(master, "\x1d", 1);
            ended = true;
            deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        } else if (ended && std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            break;
        }
    }
    int st = 0;
    waitpid(pid, &st, 0);
    status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    close(master);
    return out;
}

// The first sixel picture in a stream: ESC P ... q ... ESC backslash.
std::string first_sixel(const std::string& out) {
    for (std::size_t at = out.find("\x1bP"); at != std::string::npos;
         at = out.find("\x1bP", at + 2)) {
        std::size_t i = at + 2;
        while (i < out.size() &&
               (std::isdigit(static_cast<unsigned char>(out[i])) || out[i] == ';'))
            ++i;
        if (i >= out.size() || out[i] != 'q') continue;
        std::size_t end = out.find("\x1b\\", i);
        if (end == std::string::npos) return {};
        return out.substr(at, end + 2 - at);
    }
    return {};
}

// The sixel pictures of a stream in order, each with where it starts.
std::vector<std::pair<std::size_t, std::string>> all_sixels(const std::string& out) {
    std::vector<std::pair<std::size_t, std::string>> found;
    for (std::size_t at = 0;;) {
        std::string one = first_sixel(out.substr(at));
        if (one.empty()) return found;
        std::size_t start = out.find(one, at);
        found.emplace_back(start, one);
        at = start + one.size();
    }
}

// Pixels of a sixel picture, decoded by libsixel's sixel2png and read through ImageMagick.
Ppm sixel_pixels(ScratchDir& dir, const std::string& sixel) {
    {
        std::ofstream f(dir.at("part.sixel"), std::ios::binary);
        f << sixel;
    }
    int status = 0;
    run({"sixel2png", "-i", dir.at("part.sixel"), "-o", dir.at("part.png")}, clean_environment(),
        status);
    EXPECT_EQ(status, 0) << "sixel2png could not decode it";
    Ppm got;
    EXPECT_TRUE(
        parse_ppm(run({"convert", dir.at("part.png"), "ppm:-"}, clean_environment(), status), got));
    std::remove(dir.at("part.png").c_str());
    return got;
}

// The payload of the first kitty picture (its chunks joined), base64 as sent.
std::string first_kitty(const std::string& out) {
    std::size_t at = out.find("\x1b_Ga=T");
    if (at == std::string::npos) return {};
    std::string payload;
    for (;;) {
        std::size_t semi = out.find(';', at), end = out.find("\x1b\\", at);
        if (semi == std::string::npos || end == std::string::npos || semi > end) return {};
        payload += out.substr(semi + 1, end - semi - 1);
        if (out.substr(at, semi - at).find("m=0") != std::string::npos) return payload;
        at = out.find("\x1b_G", end);
        if (at == std::string::npos) return {};
    }
}

// The pictures of a stream in order, each with where it starts: sixel's whole, kitty's
// payload (its chunks joined, base64 as sent).
std::vector<std::pair<std::size_t, std::string>> all_pictures(const std::string& kind,
                                                              const std::string& out) {
    if (kind == "sixel") return all_sixels(out);
    std::vector<std::pair<std::size_t, std::string>> found;
    for (std::size_t at = out.find("\x1b_Ga=T"); at != std::string::npos;
         at = out.find("\x1b_Ga=T", at + 6)) {
        std::string payload = first_kitty(out.substr(at));
        if (payload.empty()) break;
        found.emplace_back(at, payload);
    }
    return found;
}

// Pixels of a picture as sent: sixel through sixel2png, kitty's PNG through base64.
Ppm pixels_of(const std::string& kind, ScratchDir& dir, const std::string& picture) {
    if (kind == "sixel") return sixel_pixels(dir, picture);
    {
        std::ofstream f(dir.at("part.kitty"), std::ios::binary);
        f << picture;
    }
    int status = 0;
    std::string png = run({"base64", "-d", dir.at("part.kitty")}, clean_environment(), status);
    EXPECT_EQ(status, 0) << "not base64";
    {
        std::ofstream f(dir.at("part.png"), std::ios::binary);
        f << png;
    }
    Ppm got;
    EXPECT_TRUE(
        parse_ppm(run({"convert", dir.at("part.png"), "ppm:-"}, clean_environment(), status), got));
    return got;
}

// The pictures in the terminal's pixels, decoded by tools that are not ours (libsixel's
// sixel2png; coreutils' base64 and ImageMagick for kitty's PNG), are the screen's pixels.

// A fresh adapter in `dir`, made by `pcscreen new`; empty when it could not be made.
std::string new_adapter(const ScratchDir& dir) {
    int status = 0;
    std::string adapter = dir.at("adapter");
    run({bin("pcscreen"), "new", adapter}, clean_environment(), status);
    EXPECT_EQ(status, 0) << "pcscreen new " << adapter;
    return status == 0 ? adapter : std::string();
}
TEST(TerminalPictures, PicturesInTheTerminalsPixelsDecodeToTheScreensPixels) {
    ScratchDir dir{ScratchDir::stay};
    int status = 0;
    std::string adapter = new_adapter(dir);
    ASSERT_FALSE(adapter.empty());
    setenv("PCSCREEN", adapter.c_str(), 1);
    // A known screen: the 640 x 480 mode, characters by the BIOS, lines and a checkerboard.
    ASSERT_TRUE(pc::video::set_mode(pc::mode_vga_640x480));
    pc::video::set_cursor(2, 5);
    for (char c : std::string("SIXEL")) pc::video::teletype(static_cast<std::uint8_t>(c), 15);
    for (int y = 100; y < 480; ++y) {
        std::uint8_t* line = pc::video_pointer(0xA000, static_cast<std::uint16_t>(y * 80), 80);
        for (int b = 0; b < 80; ++b)
            line[b] = static_cast<std::uint8_t>(((y / 8 + b) % 2 ? 0xF0 : 0x0F) ^
                                                (y % 40 == 0 ? 0xFF : 0));
    }
    pc::note_change();
    pc::render::Image want = pc::render::with_aspect(pc::render::screen(pc::adapter()));
    ASSERT_EQ(want.width, 640);
    ASSERT_EQ(want.height, 480);

    for (std::string kind : {"sixel", "kitty"}) {
        auto extract = [&](const std::string& o) {
            return kind == "sixel" ? first_sixel(o) : first_kitty(o);
        };
        // 80 x 31 cells of 8 x 16 pixels: the picture is 640 x 480 above the last row.
        std::string out = run_term(
            clean_environment(
                {"PCSCREEN=" + adapter, "PCSCREEN_TERMINAL_GRAPHICS=" + kind, "TERM=xterm"}),
            80, 31, 8, 16, [&](const std::string& o) { return !extract(o).empty(); }, status);
        EXPECT_EQ(status, 0) << kind;
        std::string picture = extract(out);
        ASSERT_FALSE(picture.empty()) << "no " << kind << " picture in " << out.size() << " bytes";
        {
            std::ofstream f(dir.at("screen." + kind), std::ios::binary);
            f << picture;
        }
        if (kind == "sixel") {
            run({"sixel2png", "-i", dir.at("screen.sixel"), "-o", dir.at("screen.png")},
                clean_environment(), status);
            ASSERT_EQ(status, 0) << "sixel2png could not decode it";
        } else {
            std::string png =
                run({"base64", "-d", dir.at("screen.kitty")}, clean_environment(), status);
            ASSERT_EQ(status, 0) << "not base64";
            std::ofstream f(dir.at("screen.png"), std::ios::binary);
            f << png;
        }
        std::string ppm =
            run({"convert", dir.at("screen.png"), "ppm:-"}, clean_environment(), status);
        Ppm got;
        ASSERT_TRUE(parse_ppm(ppm, got)) << kind;
        ASSERT_EQ(got.width, 640) << kind;
        ASSERT_EQ(got.height, 480) << kind;
        int wrong = 0;
        for (std::size_t i = 0; i < got.pixels.size(); ++i)
            if (got.pixels[i] != want.pixels[i]) ++wrong;
        EXPECT_EQ(wrong, 0) << kind;
        std::remove(dir.at("screen.png").c_str());
    }
    unsetenv("PCSCREEN");
}

// This process on a fresh adapter (PCSCREEN) in 640 x 480 graphics. A process attaches one
// adapter for its life: ctest runs each test in its own.
void attach_640x480(ScratchDir& dir, std::string& adapter) {
    adapter = new_adapter(dir);
    ASSERT_FALSE(adapter.empty());
    setenv("PCSCREEN", adapter.c_str(), 1);
    ASSERT_TRUE(pc::video::set_mode(pc::mode_vga_640x480));
    ASSERT_EQ(pc::adapter_path(), adapter) << "another test attached its adapter first";
}

// Stripes four pixel rows high, slanting across the 640 x 480 screen: every cell differs.
void draw_stripes() {
    for (int y = 0; y < 480; ++y) {
        std::uint8_t* line = pc::video_pointer(0xA000, static_cast<std::uint16_t>(y * 80), 80);
        for (int b = 0; b < 80; ++b)
            line[b] = static_cast<std::uint8_t>((y / 4 + b) % 3 ? 0x0F : 0);
    }
    pc::note_change();
}

// The screen of `adapter` as `pcscreen shot` shows it, into `want`.
void shot_of(ScratchDir& dir, const std::string& adapter, Ppm& want) {
    int status = 0;
    run({bin("pcscreen"), "shot", dir.at("want.png")}, clean_environment({"PCSCREEN=" + adapter}),
        status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(parse_ppm(
        run({"convert", dir.at("want.png"), "ppm:-"}, clean_environment(), status), want));
}

// A change of a few rows sends only the bands of cell rows it touched, each put where its
// rows are; laid over the first picture they make the new screen, pixel for pixel.
TEST(TerminalPictures, OnlyTheChangedCellsAreSentAndTheyMakeTheWholeScreen) {
    ScratchDir dir{ScratchDir::stay};
    int status = 0;
    std::string adapter;
    ASSERT_NO_FATAL_FAILURE(attach_640x480(dir, adapter));
    auto drawn = [](auto draw) {
        draw();
        pc::note_change();
    };
    for (std::string kind : {"sixel", "kitty"}) {
        SCOPED_TRACE(kind);
        // Sixel bands are three cell rows (48 pixels, a multiple of a sixel's six), kitty's one.
        const int band_rows = kind == "sixel" ? 3 : 1;
        draw_stripes();
        bool changed = false;
        // Once the first picture is out: a word on character row 14 (pixels 224 to 239, in the
        // sixel band of cell rows 12 to 14) and a line on pixel row 400 (cell row 25, band 24 to
        // 26).
        std::string out = run_term(
            clean_environment(
                {"PCSCREEN=" + adapter, "PCSCREEN_TERMINAL_GRAPHICS=" + kind, "TERM=xterm"}),
            80, 31, 8, 16,
            [&](const std::string& o) {
                if (!changed && !all_pictures(kind, o).empty()) {
                    drawn([] {
                        pc::video::set_cursor(14, 30);
                        for (char c : std::string("BANDS"))
                            pc::video::teletype(static_cast<std::uint8_t>(c), 14);
                        std::uint8_t* line = pc::video_pointer(0xA000, 400 * 80, 80);
                        for (int b = 0; b < 80; ++b) line[b] = 0xFF;
                    });
                    changed = true;
                }
                return changed && all_pictures(kind, o).size() >= 3;
            },
            status);
        EXPECT_EQ(status, 0);
        const auto sixels = all_pictures(kind, out);
        ASSERT_GE(sixels.size(), 3u) << "the change came as " << sixels.size() << " - 1 pictures";
        // The new screen, as pcscreen shows it.
        Ppm want;
        ASSERT_NO_FATAL_FAILURE(shot_of(dir, adapter, want));

        Ppm whole = pixels_of(kind, dir, sixels[0].second);
        ASSERT_EQ(whole.width, 640);
        ASSERT_EQ(whole.height, 480);
        std::set<int> rows;
        std::size_t band_bytes = 0;
        for (std::size_t k = 1; k < sixels.size(); ++k) {
            // The cursor put on the band's first cell just before it: ESC [ ROW ; COLUMN H.
            const std::size_t at = sixels[k].first;
            const std::size_t csi = out.rfind("\x1b[", at);
            ASSERT_NE(csi, std::string::npos);
            int row = 0, col = 0;
            char h = 0;
            ASSERT_EQ(
                std::sscanf(out.substr(csi + 2, at - csi - 2).c_str(), "%d;%d%c", &row, &col, &h),
                3)
                << "no cursor position before picture " << k;
            ASSERT_EQ(h, 'H');
            rows.insert(row);
            band_bytes += sixels[k].second.size();
            Ppm band = pixels_of(kind, dir, sixels[k].second);
            ASSERT_EQ(band.width % 8, 0) << "a band of " << band.width << " pixel columns";
            ASSERT_LE((col - 1) * 8 + band.width, 640);
            ASSERT_EQ(band.height % (16 * band_rows), 0)
                << "a band of " << band.height << " pixel rows";
            // The word's band is a few cells wide, the line's the whole width.
            if (row == (band_rows == 3 ? 13 : 15)) {
                EXPECT_LE(band.width, 6 * 8);
            } else {
                EXPECT_EQ(band.width, 640);
            }
            for (int y = 0; y < band.height && (row - 1) * 16 + y < whole.height; ++y)
                std::copy_n(&band.pixels[static_cast<std::size_t>(y) * band.width], band.width,
                            &whole.pixels[static_cast<std::size_t>((row - 1) * 16 + y) * 640 +
                                          static_cast<std::size_t>(col - 1) * 8]);
        }
        // (The presenter may have caught the word half written: a band can come twice.)
        EXPECT_EQ(rows, (band_rows == 3 ? std::set<int>{13, 25} : std::set<int>{15, 26}))
            << "the first rows of the parts: the word's and the line's";
        EXPECT_LT(band_bytes, sixels[0].second.size());
        int wrong = 0;
        for (std::size_t i = 0; i < whole.pixels.size(); ++i)
            if (whole.pixels[i] != want.pixels[i]) ++wrong;
        EXPECT_EQ(wrong, 0);
    }
    unsetenv("PCSCREEN");
}

// Kitty keeps every picture it is sent until it is deleted. A part that leaves an older one
// on top in no cell deletes it (by its id), and only then: however many characters change,
// the terminal keeps at most a picture a cell, a change of a character or two stays under
// 1 KB, and the pictures kept, laid in the order they came, are the screen pixel for pixel.
TEST(TerminalPictures, KittyDeletesThePartsItCoversAndKeepsTheScreen) {
    ScratchDir dir{ScratchDir::stay};
    int status = 0;
    std::string adapter;
    ASSERT_NO_FATAL_FAILURE(attach_640x480(dir, adapter));
    draw_stripes();
    // Along cell row 14: two characters a change (a part of two cells each), then one
    // character a change on the second cell of each pair (the pairs stay, each on top in its
    // first cell), then once more over those (the single parts before them go).
    constexpr int changes = 120;
    int made = 0;
    // Pictures sent so far: the whole one, then a part for each change.
    const auto pictures = [](const std::string& o) {
        int n = 0;
        for (std::size_t at = o.find("\x1b_Ga=T"); at != std::string::npos;
             at = o.find("\x1b_Ga=T", at + 1))
            ++n;
        return n;
    };
    std::string out = run_term(
        clean_environment(
            {"PCSCREEN=" + adapter, "PCSCREEN_TERMINAL_GRAPHICS=kitty", "TERM=xterm"}),
        80, 31, 8, 16,
        [&](const std::string& o) {
            // Each change once the one before it is drawn.
            if (pictures(o) < 1 + made) return false;
            if (made == changes) return true;
            const int pair = made % 40;
            pc::video::set_cursor(14, made < 40 ? 2 * pair : 2 * pair + 1);
            pc::video::write_char(static_cast<std::uint8_t>('A' + made % 26), 15,
                                  made < 40 ? 2 : 1);
            ++made;
            return false;
        },
        status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(made, changes) << "changes drawn";

    // The stream as kitty reads it: pictures placed (at the cursor put before them), and
    // deleted by id or all at once.
    struct Part {
        int row = 1, col = 1;
        std::string payload;
    };
    std::map<std::uint32_t, Part> kept; // by id; the whole picture has none (0)
    std::uint32_t last_id = 0;
    int parts = 0, wrong_deletes = 0;
    std::vector<std::size_t> part_starts; // where the cursor is put for each part
    Part* open = nullptr;
    for (std::size_t at = out.find("\x1b_G"); at != std::string::npos;
         at = out.find("\x1b_G", at + 3)) {
        const std::size_t end = out.find("\x1b\\", at);
        ASSERT_NE(end, std::string::npos);
        const std::string command = out.substr(at + 3, end - at - 3);
        const std::size_t semi = command.find(';');
        const std::string keys = command.substr(0, semi);
        const std::string payload = semi == std::string::npos ? "" : command.substr(semi + 1);
        auto key = [&](const std::string& name) {
            for (std::size_t k = 0; k < keys.size();) {
                std::size_t comma = keys.find(',', k);
                if (comma == std::string::npos) comma = keys.size();
                if (keys.compare(k, name.size() + 1, name + "=") == 0)
                    return keys.substr(k + name.size() + 1, comma - k - name.size() - 1);
                k = comma + 1;
            }
            return std::string();
        };
        if (key("a") == "T") {
            const std::uint32_t id = static_cast<std::uint32_t>(std::atoll(key("i").c_str()));
            Part part;
            if (id != 0) {
                // A part: put at the cursor, its id above every one before it.
                const std::size_t csi = out.rfind("\x1b[", at);
                ASSERT_NE(csi, std::string::npos);
                ASSERT_EQ(std::sscanf(out.c_str() + csi + 2, "%d;%dH", &part.row, &part.col), 2);
                EXPECT_GT(id, last_id);
                last_id = id;
                ++parts;
                part_starts.push_back(csi);
            }
            part.payload = payload;
            kept[id] = part;
            open = key("m") == "1" ? &kept[id] : nullptr;
        } else if (key("a") == "d") {
            open = nullptr;
            if (key("d") == "A") {
                kept.clear();
            } else {
                ASSERT_EQ(key("d"), "I") << command;
                if (kept.erase(static_cast<std::uint32_t>(std::atoll(key("i").c_str()))) != 1)
                    ++wrong_deletes;
            }
        } else if (open) {
            open->payload += payload; // a later chunk
            if (key("m") != "1") open = nullptr;
        }
    }
    // The bytes of each change: from its part's cursor to the next part's, or to the end.
    std::size_t largest_change = 0;
    for (std::size_t k = 0; k < part_starts.size(); ++k) {
        const std::size_t end = k + 1 < part_starts.size() ? part_starts[k + 1] : out.size();
        largest_change = std::max(largest_change, end - part_starts[k]);
    }
    EXPECT_EQ(wrong_deletes, 0) << "deletions of pictures not kept";
    EXPECT_EQ(parts, changes);
    EXPECT_LT(largest_change, 1024u);
    // The whole picture, the 40 pairs and the 40 last single characters.
    EXPECT_EQ(kept.size(), 81u);
    ASSERT_EQ(kept.count(0), 1u) << "the whole picture is not kept";

    // Laid in order over a colour the screen does not have: no cell is left uncovered, and
    // what is kept is the screen.
    Ppm want;
    ASSERT_NO_FATAL_FAILURE(shot_of(dir, adapter, want));
    std::vector<std::uint32_t> laid(640 * 480, 0x123456);
    for (const auto& [id, part] : kept) {
        Ppm p = pixels_of("kitty", dir, part.payload);
        for (int y = 0; y < p.height && (part.row - 1) * 16 + y < 480; ++y)
            for (int x = 0; x < p.width && (part.col - 1) * 8 + x < 640; ++x)
                laid[static_cast<std::size_t>((part.row - 1) * 16 + y) * 640 +
                     static_cast<std::size_t>((part.col - 1) * 8 + x)] =
                    p.pixels[static_cast<std::size_t>(y) * p.width + x];
    }
    int wrong = 0;
    for (std::size_t i = 0; i < laid.size(); ++i)
        if (laid[i] != want.pixels[i]) ++wrong;
    EXPECT_EQ(wrong, 0);
    unsetenv("PCSCREEN");
}

// A terminal that floods the presenter with answers that never end (256 KB of ESC _, or of
// ESC P): the first screen still comes at once, and Ctrl-] still ends it.
TEST(TerminalStart, EndlessAnswersDelayNeitherTheScreenNorTheHostKey) {
    ScratchDir dir{ScratchDir::stay};
    int status = 0;
    std::string adapter = new_adapter(dir);
    ASSERT_FALSE(adapter.empty());
    for (const char* lead : {"\x1b_", "\x1bP"}) {
        std::string flood;
        while (flood.size() < 256 * 1024) flood += lead;
        bool in_time = false;
        // The hint on the last row is drawn with the first screen.
        std::string out = run_term(
            clean_environment({"PCSCREEN=" + adapter, "TERM=xterm"}), 80, 25, 8, 16,
            [](const std::string& o) { return o.find("Ctrl-]") != std::string::npos; }, status,
            flood + "\x1b[?62;22c", &in_time);
        EXPECT_TRUE(in_time) << "no first screen within 10 s of " << flood.size() << " bytes of "
                             << (lead[1] == '_' ? "ESC _" : "ESC P");
        EXPECT_EQ(status, 0) << "Ctrl-] did not end it";
    }
}

// The program's title comes from outside (its file name): in the terminal's title it is shown
// escaped, so that it can neither end the title command nor send another.
TEST(TerminalStart, TheProgramsTitleCannotCommandTheTerminal) {
    ScratchDir dir{ScratchDir::stay};
    int status = 0;
    std::string adapter = new_adapter(dir);
    ASSERT_FALSE(adapter.empty());
    {
        // Written into the file itself: this process may have attached another adapter.
        const char name[] = "x\x1b\\\x1b]0;owned\x07\x1b[31my";
        int fd = open(adapter.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, name, sizeof name, offsetof(pc::AdapterFile, title)),
                  static_cast<ssize_t>(sizeof name));
        close(fd);
    }
    std::string out = run_term(
        clean_environment({"PCSCREEN=" + adapter, "TERM=xterm"}), 80, 25, 8, 16,
        [](const std::string& o) { return o.find("Ctrl-]") != std::string::npos; }, status);
    std::size_t at = out.find("\x1b]2;");
    ASSERT_NE(at, std::string::npos) << "no title was set";
    std::size_t end = out.find("\x1b\\", at);
    ASSERT_NE(end, std::string::npos);
    std::string title = out.substr(at + 4, end - at - 4);
    EXPECT_NE(title.find("owned"), std::string::npos) << title;
    EXPECT_TRUE(title.ends_with(" - pcscreen (Ctrl-] leaves)")) << title;
    EXPECT_EQ(title.find_first_of("\x1b\x07"), std::string::npos) << title;
    EXPECT_EQ(out.find("\x1b]0;owned"), std::string::npos);
}

// SAY finds no sound device: the terminal's title and its last row say so (the row once,
// until a key), and the PC's screen shows nothing of it.
TEST(TerminalStart, NoSoundDeviceIsToldInTheTitleAndTheLastRow) {
    ScratchDir dir{ScratchDir::stay};
    int status = 0;
    std::string adapter = new_adapter(dir);
    ASSERT_FALSE(adapter.empty());
    std::ofstream(dir.at("voice.wav"), std::ios::binary)
        << pc::speaker::wave_file(8000, 1, 8, std::string(800, '\x80'));
    std::vector<std::string> say_env = clean_environment(
        {"PCSCREEN=" + adapter, "PCSCREEN_CONSOLE=1", "SDL_AUDIODRIVER=none-such"});
    run({bin("SAY"), dir.at("voice.wav"), "/Q"}, say_env, status);
    EXPECT_EQ(status, 1) << "SAY found a sound device after all";
    std::string out = run_term(
        clean_environment({"PCSCREEN=" + adapter, "TERM=xterm"}), 80, 25, 8, 16,
        [](const std::string& o) { return o.find("Ctrl-]") != std::string::npos; }, status);
    EXPECT_NE(out.find("no sound device: the voices are not heard"), std::string::npos) << out;
    std::size_t title = out.find("\x1b]2;");
    ASSERT_NE(title, std::string::npos);
    EXPECT_NE(out.substr(title, out.find("\x1b\\", title) - title).find(" - no sound device"),
              std::string::npos);
    std::string text =
        run({bin("pcscreen"), "text"}, clean_environment({"PCSCREEN=" + adapter}), status);
    EXPECT_EQ(text.find("sound"), std::string::npos) << text;
    EXPECT_EQ(text.find("audio"), std::string::npos) << text;
}

// Reads what the pseudo-terminal has for up to `ms`, into `out`, until `enough`.
template <class F> bool read_until(int master, std::string& out, int ms, F enough) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!enough(out)) {
        if (std::chrono::steady_clock::now() > end) return false;
        struct pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            char buf[65536];
            ssize_t got = read(master, buf, sizeof buf);
            if (got <= 0) return enough(out);
            out.append(buf, static_cast<std::size_t>(got));
        }
    }
    return true;
}

// `program &` in a shell: the interpreter started in a process group that is not the
// terminal's foreground. It says once that it waits, is not stopped, leaves the terminal's
// modes alone, and shows its screen once it is brought to the foreground.
TEST(TerminalStart, StartedInTheBackgroundItWaitsForTheForeground) {
    ScratchDir dir{ScratchDir::stay};
    std::vector<std::string> e =
        clean_environment({"PCSCREEN_WINDOW=terminal", "TERM=xterm",
                           "XDG_RUNTIME_DIR=" + dir.path(), "TMPDIR=" + dir.path()});
    std::vector<char*> ep;
    for (auto& v : e) ep.push_back(v.data());
    ep.push_back(nullptr);
    std::string program = bin("command");
    int to_leader[2], from_leader[2];
    ASSERT_EQ(pipe(to_leader), 0);
    ASSERT_EQ(pipe(from_leader), 0);
    struct winsize ws {};
    ws.ws_col = 80;
    ws.ws_row = 25;
    int master = -1;
    // The session leader stands for the shell: the terminal's foreground is its group.
    pid_t leader = forkpty(&master, nullptr, nullptr, &ws);
    ASSERT_GE(leader, 0);
    if (leader == 0) {
        pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0); // a job of its own, not in the foreground
            char* argv[] = {program.data(), nullptr};
            execve(program.c_str(), argv, ep.data());
            _exit(127);
        }
        setpgid(job, job);
        (void)!write(from_leader[1], &job, sizeof job);
        char word = 0;
        if (read(to_leader[0], &word, 1) == 1 && word == 'F') {
            signal(SIGTTOU, SIG_IGN);
            tcsetpgrp(0, job); // fg
        }
        int st = 0;
        waitpid(job, &st, 0);
        _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 100);
    }
    pid_t job = 0;
    ASSERT_EQ(read(from_leader[0], &job, sizeof job), static_cast<ssize_t>(sizeof job));
    struct termios before {};
    ASSERT_EQ(tcgetattr(master, &before), 0);
    std::string out;
    bool said = read_until(master, out, 5000, [](const std::string& o) {
        return o.find("once the program is in the foreground") != std::string::npos;
    });
    read_until(master, out, 500, [](const std::string&) { return false; });
    struct termios meanwhile {};
    ASSERT_EQ(tcgetattr(master, &meanwhile), 0);
    char state = test_support::process_state(job); // 'T' when stopped
    EXPECT_TRUE(said) << "no word of the foreground in: " << out;
    EXPECT_NE(state, 'T') << "stopped in the background";
    EXPECT_EQ(meanwhile.c_lflag, before.c_lflag) << "the terminal's modes changed";
    EXPECT_EQ(out.find("\x1b[?1049h"), std::string::npos) << "drew while in the background";
    // fg: the screen comes, and Ctrl-] ends the program.
    (void)!write(to_leader[1], "F", 1);
    bool shown = read_until(master, out, 10000, [](const std::string& o) {
        return o.find("Ctrl-]") != std::string::npos;
    });
    EXPECT_TRUE(shown) << "no screen in the foreground";
    (void)!write(master, "\x1d", 1);
    read_until(master, out, 3000, [](const std::string&) { return false; });
    kill(job, SIGKILL); // only if it is still there
    int st = 0;
    waitpid(leader, &st, 0);
    close(master);
    for (int fd : {to_leader[0], to_leader[1], from_leader[0], from_leader[1]}) close(fd);
}

// A program with no window and no terminal: one line names its adapter and the command that
// saves the screen, and that command works while the program runs.
TEST(TerminalStart, WithNowhereToShowTheScreenOneLineSaysWhereItIs) {
    for (const char* choice : {"", "terminal"}) {
        int in[2];
        ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
        std::vector<std::string> env = clean_environment();
        if (*choice) env.push_back(std::string("PCSCREEN_WINDOW=") + choice);
        test_support::Launch l;
        l.argv = {bin("veldranik")};
        l.env = env;
        l.dir = demo_dir();
        l.input_fd = in[0];
        l.output = test_support::Launch::dropped;
        l.errors = test_support::Launch::apart;
        test_support::Child front = test_support::start(l);
        ASSERT_GT(front.pid, 0);
        close(in[0]);
        std::string line;
        char c;
        struct pollfd p = {front.err, POLLIN, 0};
        while (line.find('\n') == std::string::npos && poll(&p, 1, 10000) == 1 &&
               read(front.err, &c, 1) == 1)
            line += c;
        std::size_t quote = line.find("'PCSCREEN="), end = line.rfind('\'');
        ASSERT_NE(quote, std::string::npos) << line;
        ASSERT_GT(end, quote) << line;
        std::istringstream words(line.substr(quote + 1, end - quote - 1));
        std::string assignment, pcscreen, verb, file;
        words >> assignment >> pcscreen >> verb >> file;
        EXPECT_EQ(pcscreen, bin("pcscreen"));
        EXPECT_EQ(verb, "shot");
        std::string path = assignment.substr(std::strlen("PCSCREEN="));
        EXPECT_NE(line.find("the adapter " + path), std::string::npos) << line;
        if (*choice) {
            EXPECT_NE(line.find("not a terminal"), std::string::npos) << line;
        }
        ScratchDir dir{ScratchDir::stay};
        int status = 0;
        run({pcscreen, verb, dir.at(file)}, clean_environment({assignment}), status);
        EXPECT_EQ(status, 0) << line;
        EXPECT_EQ(read_file(dir.at(file)).substr(0, 4), "\x89PNG") << line;
        close(in[1]); // the end of its input ends the program
        test_support::wait_child(front, -1);
    }
}

} // namespace
