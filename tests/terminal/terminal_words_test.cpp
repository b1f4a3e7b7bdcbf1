// The front end in a terminal without pixel graphics (tmux, no display server, symbol art):
// the words of a phrase's picture as real text where the picture stands, right-to-left text
// in the order it is seen, words that could steer the terminal never reaching it; and the
// PC's character grid kept whole at every terminal size.
#include "pc/monitor/words.h"
#include "terminal_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <glib.h>
#include <sstream>

namespace {

using namespace terminal_test;
namespace fs = std::filesystem;

std::string join(const std::vector<std::string>& rows) {
    std::string s;
    for (const auto& r : rows) s += r + "\n";
    return s;
}

int row_with(const std::vector<std::string>& rows, const std::string& text) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
}

// Cells of symbol art (block elements, quadrants, sextants, braille) in the rows above the
// one that holds `above` (all rows when none does).
int symbol_cells(const std::vector<std::string>& rows, const std::string& above = "\n") {
    int n = 0, end = row_with(rows, above);
    for (int i = 0; i < (end < 0 ? static_cast<int>(rows.size()) : end); ++i) {
        const std::string& r = rows[static_cast<std::size_t>(i)];
        for (std::size_t j = 0; j + 2 < r.size(); ++j) {
            auto b0 = static_cast<unsigned char>(r[j]), b1 = static_cast<unsigned char>(r[j + 1]);
            if (b0 == 0xE2 && (b1 == 0x96 || (b1 >= 0xA0 && b1 <= 0xA3))) ++n;
        }
    }
    return n;
}

pc::words::Words words_of(const std::string& file) {
    pc::words::Words w;
    pc::words::Picture picture;
    std::string reason;
    EXPECT_TRUE(pc::words::parse(read_file(file), w, picture, reason)) << file << ": " << reason;
    return w;
}

// A row as its letters are read: compatibility forms (Arabic letters in their joined shapes)
// back to the letters, in the reverse of the order seen, blanks at the ends dropped.
std::string read_right_to_left(const std::string& row) {
    gchar* plain = g_utf8_normalize(row.c_str(), -1, G_NORMALIZE_NFKC);
    gchar* reversed = g_utf8_strreverse(plain, -1);
    std::string out = reversed;
    g_free(plain);
    g_free(reversed);
    out.erase(0, out.find_first_not_of(' '));
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

// The front end in tmux on a set of its own (the catalogue, the map, the drivers and the
// languages asked for, without their voices).
struct Session {
    ScratchDir dir{ScratchDir::stay};
    Tmux tmux;
    std::string set = dir.at("set");
    std::string journal = dir.at("journal");

    explicit Session(std::initializer_list<const char*> languages) {
        fs::create_directories(set);
        for (const char* file : {"english.qry", "world1.gtd", "CGA.BGI", "EGAVGA.BGI", "HERC.BGI"})
            fs::copy_file(demo_dir() + "/" + file, set + "/" + file);
        for (const char* code : languages)
            fs::copy(demo_dir() + "/" + code, set + "/" + code, fs::copy_options::recursive);
    }
    bool start(int cols, int rows, const std::string& env = "") {
        return tmux.start("s", cols, rows,
                          "cd '" + set + "' && PCSCREEN_JOURNAL='" + journal +
                              "' PCSCREEN_TERMINAL_GRAPHICS=symbols " + env + " '" +
                              bin("veldranik") + "'; exec sleep 600");
    }
    std::vector<std::string> screen() { return tmux.screen("s"); }
    bool wait_text(const std::string& text, int ms = 15000) {
        return wait_for([&] { return tmux.screen_text("s").find(text) != std::string::npos; }, ms);
    }
    // Past the notices, the device question and the map to the first phrase.
    bool first_phrase() {
        // The two notices: the second is the first screen the journal saves after a key.
        if (!wait_text("press any key to continue")) return false;
        tmux.keys("s", {"Enter"});
        if (!wait_for([&] { return exists(journal + "/000002.txt"); }, 15000)) return false;
        tmux.keys("s", {"Enter"});
        if (!wait_text("Do you have (1) A Speech Thing")) return false;
        tmux.keys("s", {"3"});
        if (!wait_text("press any key to continue")) return false;
        tmux.keys("s", {"Enter"});
        return wait_text("1 MAP  2 LANGUAGE");
    }
    // The journal's screens so far: one is saved at every key wait.
    std::size_t screens() const {
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(journal)) n += e.path().extension() == ".txt";
        return n;
    }
    bool language(const std::string& name) {
        // The name is typed once the line editor waits for it: the menu already shows
        // "LANGUAGE", so that word on the screen says nothing of where the front end is.
        std::size_t before = screens();
        tmux.keys("s", {"2"});
        if (!wait_for([&] { return screens() > before; }, 15000)) return false;
        if (!wait_text("Type in the full name of the language you want")) return false;
        tmux.keys("s", {"-l", name});
        tmux.keys("s", {"Enter"});
        return wait_text("1 MAP  2 LANGUAGE");
    }
};

TEST(TerminalWords, JapaneseArabicAndHindiReadAsTextAboveThePhrase) {
    Session s({"JAP", "ARA", "HIN"});
    ASSERT_TRUE(s.start(80, 25));
    ASSERT_TRUE(s.first_phrase()) << join(s.screen());
    const struct {
        const char* name; // typed, empty: the language the front end starts in
        const char* words;
        bool right_to_left;
    } cases[] = {
        {"", "JAP/1JAP.wds", false},
        {"arabic", "ARA/1ARA.wds", true},
        {"hindi", "HIN/1HIN.wds", false},
    };
    for (const auto& one : cases) {
        if (*one.name) {
            ASSERT_TRUE(s.language(one.name)) << join(s.screen());
        }
        const pc::words::Words w = words_of(s.set + "/" + one.words);
        ASSERT_FALSE(w.pronunciation.empty()) << one.words;
        ASSERT_TRUE(s.wait_text(w.pronunciation)) << one.words << "\n" << join(s.screen());
        const std::vector<std::string> shown = s.screen();
        const int said = row_with(shown, w.pronunciation);
        const int phrase = row_with(shown, "Do you speak ");
        ASSERT_GT(said, 0) << join(shown);
        EXPECT_LT(said, phrase) << "the words stand where the picture does\n" << join(shown);
        // The translation is on a row above its pronunciation, as it is read.
        int text_row = -1;
        for (int r = 0; r < said; ++r) {
            const std::string& row = shown[static_cast<std::size_t>(r)];
            if (one.right_to_left ? read_right_to_left(row) == w.translation
                                  : row.find(w.translation) != std::string::npos)
                text_row = r;
        }
        EXPECT_GE(text_row, 0) << one.words << " " << w.translation << "\n" << join(shown);
        // Centred: as many blanks before the pronunciation as after it, give or take one.
        const std::string& row = shown[static_cast<std::size_t>(said)];
        const long before = static_cast<long>(row.find_first_not_of(' '));
        const long after = 80 - before - g_utf8_strlen(row.c_str() + before, -1);
        EXPECT_LE(std::abs(before - after), 1) << "[" << row << "]";
        EXPECT_EQ(symbol_cells({shown.begin(), shown.begin() + said + 1}), 0) << join(shown);
    }
    s.tmux.keys("s", {"C-]"});
}

// A words file that holds escape sequences is refused: the picture shows as symbol art and
// nothing of the file reaches the pane or its title.
TEST(TerminalWords, EscapeBytesInAWordsFileNeverReachTheTerminal) {
    Session s({"JAP"});
    std::string text = read_file(s.set + "/JAP/1JAP.wds");
    text.insert(text.find("\npronunciation"), "\x1b]2;OWNED\x07\x1b[2J\x1b[31mRED");
    { std::ofstream(s.set + "/JAP/1JAP.wds", std::ios::binary | std::ios::trunc) << text; }
    ASSERT_TRUE(s.start(80, 25));
    ASSERT_TRUE(s.first_phrase()) << join(s.screen());
    ASSERT_TRUE(s.wait_text("Do you speak JAPANESE ?")) << join(s.screen());
    ASSERT_TRUE(wait_for([&] { return symbol_cells(s.screen(), "JAPANESE") > 40; }, 5000))
        << join(s.screen());
    const std::string pane = s.tmux.screen_text("s");
    EXPECT_EQ(pane.find("RED"), std::string::npos) << pane;
    EXPECT_EQ(pane.find("Nihongo"), std::string::npos) << pane;
    EXPECT_EQ(s.tmux.tmux({"display-message", "-p", "-t", "s", "#{pane_title}"}).find("OWNED"),
              std::string::npos);
    s.tmux.keys("s", {"C-]"});
}

// PCSCREEN_TERMINAL_WORDS=never: the picture as symbol art, as before there were words.
TEST(TerminalWords, NeverShowsThePicture) {
    Session s({"JAP"});
    ASSERT_TRUE(s.start(80, 25, "PCSCREEN_TERMINAL_WORDS=never"));
    ASSERT_TRUE(s.first_phrase()) << join(s.screen());
    ASSERT_TRUE(wait_for([&] { return symbol_cells(s.screen(), "JAPANESE") > 40; }, 5000))
        << join(s.screen());
    EXPECT_EQ(s.tmux.screen_text("s").find("Nihongo"), std::string::npos);
    s.tmux.keys("s", {"C-]"});
}

// The code points of a row, one a cell (the rows compared hold no double-width ones),
// padded with blanks to `cols`.
std::u32string cells_of(const std::string& row, std::size_t cols) {
    std::u32string out;
    gunichar* cps = g_utf8_to_ucs4(row.c_str(), -1, nullptr, nullptr, nullptr);
    for (gunichar* c = cps; c && *c; ++c) out += static_cast<char32_t>(*c);
    g_free(cps);
    if (out.size() < cols) out.append(cols - out.size(), U' ');
    return out;
}

// Every character of the PC's screen (the journal's text of screen `n`) in the pane's cell of
// the same row and column; gives what differs, empty when nothing does.
std::string differences(const std::vector<std::string>& pane, const std::string& journal_text) {
    std::istringstream in(journal_text);
    std::string line, out;
    for (std::size_t r = 0; std::getline(in, line) && r < 25; ++r) {
        const std::u32string want = cells_of(line, 80);
        const std::u32string got = cells_of(r < pane.size() ? pane[r] : "", 80);
        for (std::size_t c = 0; c < 80 && c < want.size(); ++c)
            if (want[c] != U' ' && got[c] != want[c]) {
                out += "row " + std::to_string(r + 1) + " column " + std::to_string(c + 1) + "\n";
                break;
            }
    }
    return out;
}

std::string journal_screen(const std::string& journal, int n) {
    char name[16];
    std::snprintf(name, sizeof name, "/%06d.txt", n);
    return read_file(journal + name);
}

int screens_in(const std::string& journal) {
    int n = 0;
    while (exists(journal + "/" + std::string(6 - std::to_string(n + 1).size(), '0') +
                  std::to_string(n + 1) + ".txt"))
        ++n;
    return n;
}

// At 80 x 25 and larger, each screen of a session (the device question, the map, a phrase
// with its menu, the language listing, the phrase list) has every character in the row and
// column the PC's screen has it; smaller, one line says what size is needed.
TEST(TerminalGrid, EveryCharacterKeepsItsCellAtEverySize) {
    for (auto [cols, rows] : {std::pair{80, 25}, std::pair{120, 40}, std::pair{160, 50}}) {
        const std::string size = std::to_string(cols) + "x" + std::to_string(rows);
        Session s({"JAP", "ARA"});
        ASSERT_TRUE(s.start(cols, rows)) << size;
        ASSERT_TRUE(s.first_phrase()) << size << "\n" << join(s.screen());
        // Each step: the keys, then the screen the journal saved last against the pane.
        const std::vector<std::vector<std::string>> steps = {
            {}, {"2"}, {"-l", "arabic"}, {"Enter"}, {"3"}, {"M"}, {"P"}, {"8"}};
        for (const auto& keys : steps) {
            const int before = screens_in(s.journal);
            if (!keys.empty()) s.tmux.keys("s", keys);
            if (!keys.empty() && keys[0] != "-l") {
                ASSERT_TRUE(wait_for([&] { return screens_in(s.journal) > before; }, 15000))
                    << size << " " << keys[0];
            }
            std::string diff;
            const bool same = wait_for(
                [&] {
                    diff =
                        differences(s.screen(), journal_screen(s.journal, screens_in(s.journal)));
                    return diff.empty();
                },
                10000);
            EXPECT_TRUE(same) << size << " after " << (keys.empty() ? "start" : keys.back())
                              << ":\n"
                              << diff << journal_screen(s.journal, screens_in(s.journal))
                              << "--- the pane:\n"
                              << join(s.screen());
        }
        s.tmux.keys("s", {"C-]"});
    }
    Session small({"JAP"});
    ASSERT_TRUE(small.start(60, 20));
    ASSERT_TRUE(small.wait_text("Needs a terminal of 80 x 25 or more; this one is 60 x 20"))
        << join(small.screen());
}

} // namespace
