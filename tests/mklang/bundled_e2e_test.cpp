// The bundled sets under the real front end, headless, read through its journal: it starts
// in Japanese with phrase 1, changes to "french" and shows the same phrase in French, each
// picture on the screen bit for bit as mklang drew it; and SAY plays a bundled voice.
#include "pc/speaker/wave.h"
#include "tests/mklang/fixture.h"
#include "tests/mklang/front_end.h"
#include "tests/support/files.h"
#include "tests/viewer/program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#ifdef MKLANG_DEMO

namespace fs = std::filesystem;

namespace {

using mtest::Entry;
using mtest::journal_of;
using mtest::run_front_end;
using mtest::screen_after;
using mtest::text_row;

// A set of the build with only what the front end reaches here: the catalogue, the map, the
// driver files and the two languages.
void copy_set(const std::string& to) {
    const std::string demo = MKLANG_DEMO;
    for (const char* file : {"english.qry", "world1.gtd"})
        fs::copy_file(demo + "/" + file, to + "/" + file);
    for (const char* dir : {"JAP", "JAPZ", "FRE", "FREZ"})
        fs::copy(demo + "/" + dir, to + "/" + dir, fs::copy_options::recursive);
}

} // namespace

TEST(BundledSetsInTheFrontEnd, JapaneseThenFrench) {
    vtest::Scratch s("vga");
    copy_set(s.dir);
    // Both notices, device 3 (neither), the map, then 2 and the language's name, 9 and y.
    std::string journal;
    vtest::Ran r = run_front_end(s, "xx3x2french\r9y", journal);
    EXPECT_EQ(r.status, 0);
    const std::vector<Entry> entries = journal_of(journal);

    std::vector<std::string> commands, plays;
    for (const Entry& e : entries) {
        if (e.kind == "command") commands.push_back(e.text);
        if (e.kind == "play") plays.push_back(e.text);
    }
    EXPECT_EQ(commands, (std::vector<std::string>{
                            "ridireri world1.gtd", "ridireri .\\JAP\\1JAP.gtd",
                            "SAY  .\\JAPZ\\1JAP.V*   /PISP /T /Q", "ridireri .\\FRE\\1FRE.gtd",
                            "SAY  .\\FREZ\\1FRE.V*   /PISP /T /Q"}));
    EXPECT_EQ(plays, (std::vector<std::string>{".\\JAPZ\\1JAP.VWV", ".\\FREZ\\1FRE.VWV"}));

    struct Shown {
        const char* play;
        const char* picture;
        const char* name;
        const char* row16;
    } shown[] = {
        {".\\JAPZ\\1JAP.VWV", "JAP/1JAP.gtd", "JAPANESE", " 1  Do you speak JAPANESE ?"},
        {".\\FREZ\\1FRE.VWV", "FRE/1FRE.gtd", "FRENCH",
         " 1 Do you speak FRENCH ?     ( yes  /   no)"},
    };
    for (const Shown& k : shown) {
        const std::string screen = screen_after(entries, {"play", k.play});
        ASSERT_FALSE(screen.empty()) << k.play;
        EXPECT_EQ(text_row(journal, screen, 12).substr(36, std::string(k.name).size()), k.name);
        EXPECT_EQ(text_row(journal, screen, 16).rfind(k.row16, 0), 0u)
            << text_row(journal, screen, 16);
        int width = 0, height = 0;
        const std::string pixels = mtest::png_bits(journal + "/" + screen + ".png", width, height);
        const std::string picture =
            mtest::shown_rows(test_support::read_file(s.dir + "/" + k.picture));
        ASSERT_EQ(width, 640);
        ASSERT_FALSE(picture.empty());
        EXPECT_TRUE(pixels.substr(0, picture.size()) == picture)
            << k.picture << ": the top of the screen is the picture, bit for bit";
    }
    fs::remove_all(journal);
}

TEST(BundledSetsInTheFrontEnd, TheFrontEndCountsAndListsTheCatalogue) {
    vtest::Scratch s("vga");
    copy_set(s.dir);
    std::vector<std::string> phrases;
    std::vector<std::size_t> theme_starts;
    std::istringstream english(
        test_support::read_file(std::string(MKLANG_CONTENT) + "/english.txt"));
    bool theme_next = false;
    for (std::string line; std::getline(english, line);) {
        theme_next |= line.rfind("# theme: ", 0) == 0;
        if (line.empty() || line[0] == '#') continue;
        phrases.push_back(line.substr(line.find(' ') + 1));
        if (theme_next) theme_starts.push_back(phrases.size());
        theme_next = false;
    }
    const std::size_t count = test_support::read_file(s.dir + "/english.qry").size() / 75;
    ASSERT_EQ(count, phrases.size());
    ASSERT_FALSE(theme_starts.empty());

    // The list, page by page one page beyond the end (which clamps to the final fifteen),
    // then a pick of 999, which the front end clamps to its count of phrases.
    std::string journal;
    vtest::Ran r = run_front_end(s, "xx3x3" + std::string(count / 15, 'M') + "p999\r9y", journal);
    EXPECT_EQ(r.status, 0);

    const std::vector<Entry> entries = journal_of(journal);
    bool picked_last = false;
    for (const Entry& e : entries)
        picked_last |= e.kind == "command" &&
                       e.text == "ridireri .\\JAP\\" + std::to_string(count) + "JAP.gtd";
    EXPECT_TRUE(picked_last) << "a pick of 999 shows the last phrase the front end counted";

    // Every theme begins a page, and so do the first page and the last one: row r of a page
    // holds phrase n as record n of english.qry.
    std::vector<std::size_t> page_starts = theme_starts;
    page_starts.push_back(1);
    page_starts.push_back(count - 14);
    for (std::size_t first : page_starts) {
        std::string page;
        for (const Entry& e : entries)
            if (e.kind == "screen" && page.empty() &&
                text_row(journal, e.text, 1).rfind(" " + std::to_string(first) + " ", 0) == 0)
                page = e.text;
        ASSERT_FALSE(page.empty()) << "no page starting at " << first;
        for (std::size_t n = first; n < first + 15; ++n) {
            std::string number = " " + std::to_string(n) + " ";
            std::string row = text_row(journal, page, static_cast<int>(n - first + 1));
            EXPECT_EQ(row.substr(0, number.size() + phrases[n - 1].size()),
                      number + phrases[n - 1]);
        }
    }
    fs::remove_all(journal);
}

TEST(BundledSetsInTheFrontEnd, SayPlaysABundledVoiceAndSilenceStaysSilent) {
    vtest::Scratch s("vga");
    copy_set(s.dir);
    // A silent recording beside it, to show that the check below can tell.
    const std::string silent = pc::speaker::wave_file(11025, 1, 8, std::string(11025, '\x80'));
    fs::create_directories(s.dir + "/QUIZ");
    std::ofstream(s.dir + "/QUIZ/1QUI.VWV", std::ios::binary) << silent;

    struct Case {
        const char* pattern;
        bool sound;
    } cases[] = {{".\\JAPZ\\17JAP.V*", true}, {".\\QUIZ\\1QUI.V*", false}};
    for (const Case& c : cases) {
        const std::string raw = s.dir + "/../" + fs::path(s.dir).filename().string() + ".raw";
        vtest::Ran r = vtest::run_program(
            "SAY", {c.pattern, "/T", "/Q"}, s.dir,
            {"PCSCREEN=" + s.adapter, "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw});
        EXPECT_EQ(r.status, 0) << c.pattern;
        const std::string audio = test_support::read_file(raw);
        fs::remove(raw);
        ASSERT_GT(audio.size(), 1000u) << c.pattern;
        std::size_t loud = 0;
        for (char b : audio) {
            auto v = static_cast<std::uint8_t>(b);
            loud += v != 0 && v != 0x80 && v != 0x7F && v != 0xFF;
        }
        if (c.sound)
            EXPECT_GT(loud, audio.size() / 20) << c.pattern << ": the voice is heard";
        else
            EXPECT_LT(loud, audio.size() / 1000) << c.pattern << ": silence stays silent";
    }
}

#endif
