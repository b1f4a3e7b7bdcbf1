// A partial language under the real front end, headless, read through its journal: a phrase
// the source lacks shows the "not translated yet" picture (with the language's own words for
// it, when the source has them) and speaks those words; without them there is no voice, and
// the screen stays clean of any message from the viewer or SAY.
#include "tests/mklang/fixture.h"
#include "tests/mklang/front_end.h"
#include "tools/mklang/build_set.h"
#include "tools/mklang/plan.h"
#include "tools/mklang/render.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Draws `text` directly with mklang's renderer and the test fonts and returns the bitmap's bytes,
// to be compared with what the front end put on its screen. The renderer is opened on the loaded
// fonts, so it is closed before they are freed.
std::string drawn(const mklang::PictureText& text) {
    mklang::FontSet fonts;
    mklang::SourceError e;
    EXPECT_TRUE(mklang::load_fonts(MKLANG_FONTS, fonts, e)) << mklang::error_text(e);
    mklang::Renderer renderer;
    mklang::open_renderer(fonts, renderer);
    mklang::Bitmap picture;
    std::string reason;
    EXPECT_TRUE(mklang::render_picture(renderer, text, picture, reason)) << reason;
    mklang::close_renderer(renderer);
    mklang::free_fonts(fonts);
    return {picture.bits.begin(), picture.bits.end()};
}

} // namespace

TEST(PartialLanguage, AMissingPhraseSaysNotTranslatedYet) {
    mtest::Content c;
    // French lacks phrase 2 but has its own words for that; Greek lacks phrases 2 and 3, has no
    // such words and no voice.
    c.write("languages/french.txt", "language FRENCH\nfont DejaVu Sans\npango fr\nvoice fr-fr\n"
                                    "not-translated pas encore traduit\n"
                                    "1 Parlez-vous français ?\n3 Où est l'hôtel ?\n");
    c.write("languages/greek.txt", "language GREEK\nfont DejaVu Sans\npango el\nvoice none\n"
                                   "1 Μιλάτε ελληνικά;\n  pronounce Miláte elliniká?\n");
    mtest::Run built = c.build();
    ASSERT_EQ(built.status, 0) << built.output;
    // Phrase 2 counts as untranslated, yet it gets a picture and a voice, hence 3 of each beside
    // "2 of 3 phrases".
    EXPECT_NE(built.output.find("mklang: FRE FRENCH 2 of 3 phrases (partial), 3 pictures, 3 "
                                "voices"),
              std::string::npos)
        << built.output;
    EXPECT_NE(built.output.find("mklang: GRE GREEK 1 of 3 phrases (partial), 3 pictures, 0 "
                                "voices"),
              std::string::npos)
        << built.output;
    // Read again here because missing_picture() needs the language's source. French is at index 0
    // and Greek at 1, which the table of commands below relies on.
    mklang::Sources sources;
    std::string error;
    ASSERT_TRUE(mklang::read_content(c.content, {}, sources, error)) << error;
    ASSERT_EQ(sources.languages.size(), 2u);

    vtest::Scratch s("vga");
    for (const char* file : {"english.qry", "world1.gtd"})
        fs::copy_file(c.out + "/" + file, s.dir + "/" + file);
    for (const char* dir : {"FRE", "FREZ", "GRE", "GREZ"})
        fs::copy(c.out + "/" + dir, s.dir + "/" + dir, fs::copy_options::recursive);
    // Notices, device 3, the map; French (phrase 1), key 6 (phrase 2), then Greek; quit.
    std::string journal;
    vtest::Ran r = mtest::run_front_end(s, "xx3x2french\r62greek\r9y", journal);
    EXPECT_EQ(r.status, 0);
    const std::vector<mtest::Entry> entries = mtest::journal_of(journal);
    std::vector<std::string> plays;
    for (const mtest::Entry& e : entries)
        if (e.kind == "play") plays.push_back(e.text);
    // The whole list is compared, so a play for Greek, or one too many for French, fails as well.
    EXPECT_EQ(plays, (std::vector<std::string>{".\\FREZ\\1FRE.VWV", ".\\FREZ\\2FRE.VWV"}))
        << "the French words for \"not translated yet\" are spoken; Greek has no voice";

    struct Shown {
        const char* command;
        std::size_t language;
    } shown[] = {{"ridireri .\\FRE\\2FRE.gtd", 0}, {"ridireri .\\GRE\\2GRE.gtd", 1}};
    std::string pictures[2];
    for (const Shown& k : shown) {
        const std::string screen = mtest::screen_after(entries, {"command", k.command});
        ASSERT_FALSE(screen.empty()) << k.command;
        // The expected picture comes from the same text that stands in for a missing phrase, not
        // from the built file.
        const std::string expected = drawn(mklang::missing_picture(sources.languages[k.language]));
        int width = 0, height = 0;
        const std::string pixels = mtest::png_bits(journal + "/" + screen + ".png", width, height);
        // Both strings are rows of bits laid end to end, so a prefix matches the top of the screen
        // only if the rows are equally long: 640 pixels, or 80 bytes.
        ASSERT_EQ(width, 640);
        EXPECT_TRUE(pixels.substr(0, expected.size()) == expected)
            << k.command << ": the top of the screen is the not-translated picture";
        // Two blank pictures would be equal too, so the expected one must have at least one set
        // bit.
        EXPECT_NE(expected.find_first_not_of('\0'), std::string::npos) << "it has ink";
        pictures[k.language] = expected;
        // rfind() from position 0 can match only at the start, so the row has to begin with the
        // phrase's number and English text.
        EXPECT_EQ(mtest::text_row(journal, screen, 16).rfind(" 2 Hello.", 0), 0u)
            << mtest::text_row(journal, screen, 16);
        // Looks through 25 rows of text, since a message could come up anywhere on the screen.
        for (int row = 1; row <= 25; ++row) {
            const std::string text = mtest::text_row(journal, screen, row);
            for (const char* message : {"Error", "SAY", "voice file"})
                EXPECT_EQ(text.find(message), std::string::npos) << row << ": " << text;
        }
    }
    EXPECT_NE(pictures[0], pictures[1]) << "French shows its own words too";
    // The journal lies beside the scratch directory, not in it, so it is removed separately.
    fs::remove_all(journal);
}
