// The text sources: the catalogue's numbering, the language sources' keywords and checks,
// and the code the front end derives from a typed name.
#include "tests/support/scratch_dir.h"
#include "tools/mklang/source.h"

#include <gtest/gtest.h>

using namespace mklang;

namespace {

const std::string catalogue_text = "# comment\n1 Do you speak this language?\n\n2 Hello.\n";

Catalogue catalogue(const test_support::ScratchDir& dir) {
    Catalogue c;
    SourceError e;
    // EXPECT and not ASSERT, since ASSERT returns without a value and this function has to return
    // one.
    EXPECT_TRUE(parse_catalogue(dir.file("english.txt", catalogue_text), c, e)) << error_text(e);
    return c;
}

} // namespace

// Works on bytes: only a to z change, so the digit and the byte 0x84 pass through as they are. A
// name shorter than three gives a shorter code, and an empty one gives an empty code.
TEST(LanguageCode, FirstThreeCharactersWithAToZUpperCased) {
    struct Case {
        const char* typed;
        const char* code;
    } cases[] = {{"japanese", "JAP"}, {"FRENCH", "FRE"},    {"Fr", "FR"}, {"g", "G"}, {"", ""},
                 {"chinese", "CHI"},  {"1a\x84x", "1A\x84"}};
    for (const Case& c : cases) EXPECT_EQ(language_code(c.typed), c.code) << c.typed;
}

TEST(Pronunciation, NeededForEveryScriptButLatin) {
    EXPECT_FALSE(needs_pronunciation("¿Habla usted español? 1, 2, 3!"));
    // Letters with tone marks and macrons still count as Latin, so a romanised text needs no
    // pronunciation of its own.
    EXPECT_FALSE(needs_pronunciation("Nǐ hǎo. Kūkō wa doko desu ka?"));
    for (const char* text : {"Да.", "Ναι.", "نعم.", "हाँ।", "はい。", "你好", "네."})
        EXPECT_TRUE(needs_pronunciation(text)) << text;
}

TEST(Catalogue, NumberedLinesInOrder) {
    test_support::ScratchDir dir{test_support::ScratchDir::stay};
    Catalogue c = catalogue(dir);
    ASSERT_EQ(c.phrases.size(), 2u);
    EXPECT_EQ(c.phrases[0].text, "Do you speak this language?");
    EXPECT_EQ(c.phrases[0].line, 2);
    EXPECT_EQ(c.phrases[1].text, "Hello.");
    EXPECT_EQ(c.phrases[1].line, 4);
}

// "# theme: NAME" before a phrase begins a theme there; other comments are only comments.
TEST(Catalogue, ThemesBeginAtThePhraseAfterThem) {
    test_support::ScratchDir dir{test_support::ScratchDir::stay};
    // The second theme has blanks all round and an empty line before its phrase, and still counts.
    // The note that merely mentions a theme and the "# theme:" without a name begin none, so two
    // themes remain.
    const std::string text = "# theme: Basics and courtesy\n1 Do you speak this language?\n"
                             "2 Hello.\n# a note, and a theme with blanks around it\n"
                             "  #  theme:   Emergencies  \n\n3 Help!\n# theme:\n4 Fire!\n";
    Catalogue c;
    SourceError e;
    ASSERT_TRUE(parse_catalogue(dir.file("english.txt", text), c, e)) << error_text(e);
    ASSERT_EQ(c.themes.size(), 2u);
    EXPECT_EQ(c.themes[0].first, 1);
    EXPECT_EQ(c.themes[0].name, "Basics and courtesy");
    // first is the number of the phrase where the theme begins, while line is where the comment
    // stands in the source: 3 and 5 here.
    EXPECT_EQ(c.themes[1].first, 3);
    EXPECT_EQ(c.themes[1].line, 5);
    EXPECT_EQ(c.themes[1].name, "Emergencies");
    EXPECT_EQ(c.phrases.size(), 4u);
}

TEST(Catalogue, MalformedLinesAreNamed) {
    struct Case {
        const char* text;
        int line;
        const char* message;
    } cases[] = {
        {"1 Do you speak this?\n3 Goodbye.\n", 2, "phrase 3 where phrase 2 was due"},
        {"1 Do you speak this?\nHello again.\n", 2, "expected a phrase number"},
        {"1\n", 1, "phrase 1 is empty"},
        {"# nothing\n", 0, "the catalogue holds no phrase"},
        {"1 Do you speak \xff\n", 1, "not valid UTF-8"},
        {"1 Do you speak this?\n2 Hel\x1b[2Jlo.\n", 2, "the control character U+001B"},
        {"# a \x07 in a comment\n1 Do you speak this?\n", 1, "the control character U+0007"},
        {"1 Do you speak this?\r2 Hello.\r", 1, "the control character U+000D"},
        {"# first\n1 Do you talk English?\n2 Hello.\n", 2,
         "phrase 1 must begin with \"Do you speak \""},
    };
    for (const Case& c : cases) {
        test_support::ScratchDir dir{test_support::ScratchDir::stay};
        std::string file = dir.file("english.txt", c.text);
        Catalogue out;
        SourceError e;
        EXPECT_FALSE(parse_catalogue(file, out, e)) << c.text;
        EXPECT_EQ(e.file, file);
        // The line is compared exactly but the message only in part, so its wording may grow
        // around the quoted words.
        EXPECT_EQ(e.line, c.line) << c.text;
        EXPECT_NE(e.message.find(c.message), std::string::npos) << e.message;
    }
}

TEST(Language, HeaderAndPhrases) {
    test_support::ScratchDir dir{test_support::ScratchDir::stay};
    Catalogue c = catalogue(dir);
    // Lies beside the languages directory, not in it. "record ../hello.wav" is found from the
    // source's own directory, and the file has to exist for the source to be accepted.
    dir.file("hello.wav", "RIFF");
    std::string file = dir.file("languages/japanese.txt",
                                "language japanese\nfont IPAexGothic\npango ja\nvoice ja\n"
                                "place 139.7 35.7\nplace 2.5 -3 -20 4\n"
                                "2 こんにちは。\n  pronounce Konnichiwa.\n  speak こんにちわ\n"
                                "1 日本語を話しますか？\n pronounce Nihongo?\n"
                                " record ../hello.wav\n");
    LanguageSource s;
    SourceError e;
    ASSERT_TRUE(parse_language(file, c, s, e)) << error_text(e);
    // The source says "japanese"; the name is kept in capitals and the code is its first three
    // letters.
    EXPECT_EQ(s.name, "JAPANESE");
    EXPECT_EQ(s.code, "JAP");
    EXPECT_EQ(s.font, "IPAexGothic");
    // The source names no Latin font, so this is the default.
    EXPECT_EQ(s.latin_font, "DejaVu Sans");
    EXPECT_EQ(s.pango_language, "ja");
    EXPECT_EQ(s.voice, "ja");
    ASSERT_EQ(s.places.size(), 2u);
    // In "place 2.5 -3 -20 4" the longitude comes first, so -3 is the latitude and -20 the label's
    // horizontal offset.
    EXPECT_DOUBLE_EQ(s.places[1].latitude, -3);
    EXPECT_EQ(s.places[1].label_dx, -20);
    ASSERT_EQ(s.translations.size(), 2u);
    EXPECT_EQ(s.translations[0].number, 1) << "kept in phrase order";
    EXPECT_EQ(s.translations[0].pronunciation, "Nihongo?");
    EXPECT_NE(s.translations[0].recording.find("hello.wav"), std::string::npos);
    EXPECT_EQ(s.translations[1].text, "こんにちは。");
    // What is spoken may be spelt differently from what is shown: the last letter differs from the
    // text above, which stays as written.
    EXPECT_EQ(s.translations[1].speech, "こんにちわ");
}

TEST(Language, MalformedSourcesNameFileAndLine) {
    const std::string head = "language FRENCH\nfont DejaVu Sans\npango fr\nvoice fr\n";
    struct Case {
        // The C1 case splits its string because a hex escape takes every hex digit that follows:
        // unsplit, \x9b would swallow the 3 and the 1 as well.
        std::string text;
        int line;
        const char* message;
    } cases[] = {
        {head + "1 Oui ?\n2 Bonjour.\n2 Salut.\n", 7, "phrase 2 is translated twice"},
        {head + "1 Oui ?\n2 Bonjour.\n3 Encore.\n", 7, "not in the catalogue"},
        {head + "1 Oui ?\n  accent aigu\n", 6, "unknown keyword \"accent\""},
        {head + "colour blue\n", 5, "unknown keyword \"colour\""},
        {head + "place 200 10\n", 5, "place needs"},
        {head + "1 Oui ?\n  record missing.wav\n", 6, "not found"},
        {head + "1 Да.\n2 Нет.\n", 5, "needs a \"pronounce\" line"},
        {head + "1 Да.\n  pronounce Да.\n", 5, "not in Latin letters"},
        {"language FRENCH\npango fr\nvoice fr\n1 Oui.\n2 Non.\n", 0, "no \"font\" line"},
        {"language FRANÇAIS\n", 1, "letters A to Z only"},
        {"voice\n", 1, "needs a value"},
        {head + "1 Oui\x7f ?\n", 5, "the control character U+007F"},
        {head + "1 Oui ?\n  speak \xc2\x9b"
                "31m oui\n",
         6, "the control character U+009B"},
        {head + "1 Oui\f ?\n", 5, "the control character U+000C"},
    };
    for (const Case& c : cases) {
        test_support::ScratchDir dir{test_support::ScratchDir::stay};
        // Holds phrases 1 and 2 only, which is why a translation of phrase 3 is refused.
        Catalogue cat = catalogue(dir);
        std::string file = dir.file("languages/french.txt", c.text);
        LanguageSource s;
        SourceError e;
        EXPECT_FALSE(parse_language(file, cat, s, e)) << c.text;
        EXPECT_EQ(e.file, file);
        EXPECT_EQ(e.line, c.line) << c.text;
        EXPECT_NE(e.message.find(c.message), std::string::npos) << e.message;
    }
}

// A language may lack phrases; the phrases it has stay in order and are found by number.
TEST(Language, PartialWithItsOwnNotTranslatedText) {
    test_support::ScratchDir dir{test_support::ScratchDir::stay};
    Catalogue c;
    SourceError e;
    ASSERT_TRUE(parse_catalogue(dir.file("english.txt", "1 Do you speak this language?\n2 Hi.\n"
                                                        "3 Bye.\n4 Yes.\n"),
                                c, e));
    std::string file = dir.file("languages/japanese.txt",
                                "language JAPANESE\nfont IPAexGothic\npango ja\nvoice ja\n"
                                "not-translated 未翻訳です\n"
                                "3 さようなら。\n  pronounce Sayōnara.\n"
                                "1 日本語を話しますか？\n  pronounce Nihongo?\n");
    LanguageSource s;
    ASSERT_TRUE(parse_language(file, c, s, e)) << error_text(e);
    EXPECT_EQ(s.not_translated, "未翻訳です");
    // Counts the catalogue's phrases, 4, not the 2 that are translated.
    EXPECT_EQ(s.phrases, 4);
    ASSERT_EQ(s.translations.size(), 2u);
    // Looked up by phrase number, not by position: phrase 3 is the second entry. An ASSERT, as the
    // next line follows the pointer.
    ASSERT_NE(translation_of(s, 3), nullptr);
    EXPECT_EQ(translation_of(s, 3)->text, "さようなら。");
    EXPECT_EQ(translation_of(s, 1)->pronunciation, "Nihongo?");
    // 2 and 4 are in the catalogue but not translated, 0 and 5 are outside it; all four give a
    // null pointer, which callers must expect.
    for (int missing : {0, 2, 4, 5}) EXPECT_EQ(translation_of(s, missing), nullptr) << missing;
}

// What editors on other systems write: a byte-order mark first, CR LF line ends.
TEST(Language, ByteOrderMarkAndCrLfAreRead) {
    // The three bytes of U+FEFF in UTF-8. Left in place, they would become part of the first word,
    // and neither "1" nor "language" would be recognised.
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* what;
        std::string catalogue;
        std::string language;
    } cases[] = {
        {"a mark", bom + "1 Do you speak this?\n2 Hello.\n",
         bom + "# French.\nlanguage FRENCH\nfont DejaVu Sans\npango fr\nvoice fr\n1 Oui ?\n"
               "2 Bonjour.\n"},
        {"CR LF", "1 Do you speak this?\r\n2 Hello.\r\n",
         "language FRENCH\r\nfont DejaVu Sans\r\npango fr\r\nvoice fr\r\n1 Oui ?\r\n"
         "2 Bonjour.\r\n"},
        {"both", bom + "1 Do you speak this?\r\n2 Hello.\r\n",
         bom + "language FRENCH\r\nfont DejaVu Sans\r\npango fr\r\nvoice fr\r\n1 Oui ?\r\n"
               "2 Bonjour.\r\n"},
    };
    for (const Case& k : cases) {
        test_support::ScratchDir dir{test_support::ScratchDir::stay};
        Catalogue c;
        SourceError e;
        ASSERT_TRUE(parse_catalogue(dir.file("english.txt", k.catalogue), c, e))
            << k.what << ": " << error_text(e);
        ASSERT_EQ(c.phrases.size(), 2u) << k.what;
        // The whole text is compared, so a CR left at the end of the line would show here.
        EXPECT_EQ(c.phrases[0].text, "Do you speak this?") << k.what;
        LanguageSource s;
        ASSERT_TRUE(parse_language(dir.file("languages/french.txt", k.language), c, s, e))
            << k.what << ": " << error_text(e);
        EXPECT_EQ(s.name, "FRENCH") << k.what;
        EXPECT_EQ(s.translations[1].text, "Bonjour.") << k.what;
    }
}

TEST(Language, ErrorTextIsFileLineMessage) {
    EXPECT_EQ(error_text({"a/b.txt", 12, "bad"}), "a/b.txt:12: bad");
    EXPECT_EQ(error_text({"a/b.txt", 0, "bad"}), "a/b.txt: bad");
}
