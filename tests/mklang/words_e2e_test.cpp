// The words of the bundled pictures under the real front end, headless, read through its
// journal: each screen that shows a phrase's picture is followed by the words that picture
// shows; a screen without that picture has none, and a damaged or foreign words file gives
// no words and one line that says why.
#include "pc/monitor/journal.h"
#include "pc/monitor/words.h"
#include "tests/mklang/fixture.h"
#include "tests/mklang/front_end.h"
#include "tests/support/files.h"
#include "tests/viewer/program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#ifdef MKLANG_DEMO

namespace fs = std::filesystem;

namespace {

using mtest::Entry;

void copy_set(const std::string& to, std::initializer_list<const char*> dirs) {
    const std::string demo = MKLANG_DEMO;
    for (const char* file : {"english.qry", "world1.gtd"})
        fs::copy_file(demo + "/" + file, to + "/" + file);
    for (const char* dir : dirs)
        fs::copy(demo + "/" + dir, to + "/" + dir, fs::copy_options::recursive);
}

pc::words::Words words_file(const std::string& path) {
    pc::words::Words w;
    pc::words::Picture picture;
    std::string reason;
    EXPECT_TRUE(pc::words::parse(test_support::read_file(path), w, picture, reason)) << path;
    return w;
}

std::string journal_words(const pc::words::Words& w) {
    return w.translation + "\t" + w.pronunciation + "\t" + w.english;
}

// What followed each screen in the journal: its "words" line, or empty.
std::vector<std::pair<std::string, std::string>> screens_and_words(const std::vector<Entry>& es) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const Entry& e : es) {
        if (e.kind == "screen") out.emplace_back(e.text, "");
        if (e.kind == "words" && !out.empty()) out.back().second = pc::journal::unescape(e.text);
    }
    return out;
}

std::string words_after(const std::vector<Entry>& entries, const std::string& command) {
    const std::string screen = mtest::screen_after(entries, {"command", command});
    for (const auto& [name, words] : screens_and_words(entries))
        if (name == screen) return words;
    return "(no screen)";
}

} // namespace

TEST(PictureWordsInTheFrontEnd, EachPicturesWordsFollowItsScreen) {
    vtest::Scratch s("vga");
    copy_set(s.dir, {"JAP", "ARA", "HIN"});
    // Notices, device 3, the map; Japanese 1, next (2), Arabic, Hindi; the list; quit.
    std::string journal;
    vtest::Ran r = mtest::run_front_end(s, "xx3x62arabic\r2hindi\r39y", journal);
    EXPECT_EQ(r.status, 0);
    const std::vector<Entry> entries = mtest::journal_of(journal);
    for (const char* picture : {"JAP\\1JAP", "JAP\\2JAP", "ARA\\2ARA", "HIN\\2HIN"}) {
        std::string file = std::string(picture);
        file[3] = '/';
        EXPECT_EQ(words_after(entries, std::string("ridireri .\\") + picture + ".gtd"),
                  journal_words(words_file(s.dir + "/" + file + ".wds")))
            << picture;
    }
    // The map has no words, nor has the language prompt or the phrase list (the screen is
    // cleared for them), nor anything after the end.
    EXPECT_EQ(words_after(entries, "ridireri world1.gtd"), "");
    int with_words = 0, without = 0;
    for (const auto& [name, words] : screens_and_words(entries)) {
        const std::string row1 = mtest::text_row(journal, name, 1);
        if (row1.rfind(" 1 ", 0) == 0) {
            EXPECT_EQ(words, "") << "the phrase list " << name;
        }
        ++(words.empty() ? without : with_words);
    }
    EXPECT_GE(with_words, 4);
    EXPECT_GE(without, 3);
    for (const Entry& e : entries) EXPECT_NE(e.kind, "words-refused") << e.text;
    fs::remove_all(journal);
}

TEST(PictureWordsInTheFrontEnd, DamagedOrForeignWordsShowNoneAndSaySoOnce) {
    vtest::Scratch s("vga");
    copy_set(s.dir, {"JAP"});
    const std::string good = test_support::read_file(s.dir + "/JAP/2JAP.wds");
    std::string escaped = good;
    escaped.insert(escaped.find("\npronunciation"), "\x1b]0;owned\x07\x1b[2J");
    { std::ofstream(s.dir + "/JAP/2JAP.wds", std::ios::binary | std::ios::trunc) << escaped; }
    // Phrase 3's words stay, its picture is another (a picture of one's own).
    fs::copy_file(s.dir + "/JAP/4JAP.gtd", s.dir + "/JAP/3JAP.gtd",
                  fs::copy_options::overwrite_existing);
    fs::remove(s.dir + "/JAP/4JAP.wds");
    // 1, 2, 3, 4, back to 2 and 3: each refusal is said once.
    std::string journal;
    vtest::Ran r = mtest::run_front_end(s, "xx3x666449y", journal);
    EXPECT_EQ(r.status, 0);
    const std::vector<Entry> entries = mtest::journal_of(journal);
    for (const char* n : {"2", "3", "4"})
        EXPECT_EQ(words_after(entries, std::string("ridireri .\\JAP\\") + n + "JAP.gtd"), "") << n;
    EXPECT_EQ(words_after(entries, "ridireri .\\JAP\\1JAP.gtd"),
              journal_words(words_file(s.dir + "/JAP/1JAP.wds")));
    std::vector<std::string> refused;
    for (const Entry& e : entries)
        if (e.kind == "words-refused") refused.push_back(e.text);
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_NE(refused[0].find("2JAP.wds: translation: an escape sequence at byte "),
              std::string::npos)
        << refused[0];
    EXPECT_NE(refused[1].find("3JAP.wds: made for another picture than "), std::string::npos)
        << refused[1];
    // Nothing of the file's escape sequence reached the journal unescaped.
    EXPECT_EQ(test_support::read_file(journal + "/journal.log").find('\x1b'), std::string::npos);
    fs::remove_all(journal);
}

// Without its driver files the viewer prints a message where the picture would go: the words
// of a picture that is not there are not shown.
TEST(PictureWordsInTheFrontEnd, APictureTheViewerCouldNotShowHasNone) {
    vtest::Scratch s("vga");
    copy_set(s.dir, {"JAP"});
    for (const char* driver : {"CGA.BGI", "EGAVGA.BGI", "HERC.BGI"})
        fs::remove(s.dir + "/" + driver);
    std::string journal;
    vtest::Ran r = mtest::run_front_end(s, "xx3x69y", journal);
    EXPECT_EQ(r.status, 0);
    const std::vector<Entry> entries = mtest::journal_of(journal);
    EXPECT_NE(mtest::screen_after(entries, {"command", "ridireri .\\JAP\\2JAP.gtd"}), "");
    for (const Entry& e : entries) EXPECT_NE(e.kind, "words") << e.text;
    fs::remove_all(journal);
}

#endif
