// The phrasebooks: real text that pdftotext finds, English and the translation in its own
// script (Japanese, Arabic and Hindi of the bundled sets among them), a page a theme, and
// "not translated yet" for a phrase a language lacks.
#include "tests/mklang/fixture.h"
#include "tests/support/run.h"
#include "tools/mklang/build_set.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>

namespace {

// pdftotext's text of a page (0: all pages).
std::string pdf_text(const std::string& pdf, int page = 0) {
    test_support::Launch l;
    l.argv = {"pdftotext", "-enc", "UTF-8"};
    if (page > 0)
        l.argv.insert(l.argv.end(), {"-f", std::to_string(page), "-l", std::to_string(page)});
    l.argv.insert(l.argv.end(), {pdf, "-"});
    l.env = test_support::environment({});
    l.input_fd = 0;
    l.errors = test_support::Launch::joined;
    return test_support::run(l).out;
}

// Letters only: pdftotext may put blanks and marks of writing direction between the glyphs
// of one word, and moves the full stop of right-to-left text to the other end.
std::string squeezed(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80 && !std::isalnum(byte)) continue;
        if (text.compare(i, 2, "\xD8\x9F") == 0 || text.compare(i, 2, "\xD8\x8C") == 0) {
            ++i; // the Arabic question mark and comma
            continue;
        }
        if (text.compare(i, 2, "\xC2\xA0") == 0) {
            ++i; // the no-break space French sets before ? and !, a blank like any other
            continue;
        }
        // U+200E, U+200F, U+202A to U+202E, and the narrow no-break space U+202F:
        // E2 80 8E/8F/AA..AF
        if (text.compare(i, 2, "\xE2\x80") == 0 && i + 2 < text.size()) {
            auto c = static_cast<unsigned char>(text[i + 2]);
            if (c == 0x8E || c == 0x8F || (c >= 0xAA && c <= 0xAF)) {
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace

TEST(Phrasebook, ThemesArePagesAndMissingPhrasesSaySo) {
    mtest::Content c;
    c.write("english.txt", "# theme: Basics and courtesy\n1 Do you speak this language?\n"
                           "2 Hello.\n# theme: Finding the way\n3 Where is the hotel?\n");
    c.write("languages/greek.txt",
            "language GREEK\nfont DejaVu Sans\npango el\nvoice none\n"
            "not-translated Δεν έχει μεταφραστεί ακόμα\n"
            "1 Μιλάτε ελληνικά;\n  pronounce Miláte elliniká?\n"
            "3 Πού είναι το ξενοδοχείο;\n  pronounce Pou íne to xenodochío?\n");
    mtest::Run r = c.build({"--no-voices"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("english.txt:4: the theme \"Finding the way\" begins at phrase 3, "
                            "not at the top of a list page"),
              std::string::npos)
        << r.output;
    const std::string pdf = c.out + "/phrasebook/GRE.pdf";
    const std::string one = pdf_text(pdf, 1), two = pdf_text(pdf, 2);
    EXPECT_NE(one.find("Greek phrasebook"), std::string::npos) << one;
    EXPECT_NE(one.find("Basics and courtesy"), std::string::npos) << one;
    EXPECT_NE(one.find("Do you speak this language?"), std::string::npos) << one;
    EXPECT_NE(one.find("Μιλάτε ελληνικά;"), std::string::npos) << one;
    EXPECT_NE(one.find("Miláte elliniká?"), std::string::npos) << one;
    EXPECT_NE(one.find("not translated yet"), std::string::npos) << "phrase 2: " << one;
    EXPECT_NE(one.find("Δεν έχει μεταφραστεί ακόμα"), std::string::npos) << one;
    EXPECT_EQ(one.find("Where is the hotel?"), std::string::npos) << "on the next page";
    EXPECT_NE(two.find("Finding the way"), std::string::npos) << two;
    EXPECT_NE(two.find("Πού είναι το ξενοδοχείο;"), std::string::npos) << two;
    EXPECT_EQ(pdf_text(pdf, 3).find("Where"), std::string::npos) << "two themes, two pages";
}

#ifdef MKLANG_DEMO

TEST(Phrasebook, TheBundledOnesHoldEveryScriptAsText) {
    mklang::Sources sources;
    std::string error;
    ASSERT_TRUE(mklang::read_content(MKLANG_CONTENT, {}, sources, error)) << error;
    for (const mklang::LanguageSource& language : sources.languages) {
        const std::string text =
            squeezed(pdf_text(std::string(MKLANG_DEMO) + "/phrasebook/" + language.code + ".pdf"));
        for (const mklang::Translation& t : language.translations) {
            if (t.number > 20) break;
            EXPECT_NE(text.find(squeezed(sources.catalogue.phrases[t.number - 1].text)),
                      std::string::npos)
                << language.code << " " << t.number;
            // pdftotext reads the two letters of the Arabic ligatures of lam with alef (and
            // with alef maqsura, as in "on") in reverse.
            std::string expected = t.text;
            for (std::size_t at; (at = expected.find("\xD9\x84\xD8\xA7")) != std::string::npos;)
                expected.replace(at, 4, "\xD8\xA7\xD9\x84");
            for (const char* alef : {"\xD8\xA3", "\xD8\xA5", "\xD8\xA2", "\xD9\x89"})
                for (std::size_t at;
                     (at = expected.find(std::string("\xD9\x84") + alef)) != std::string::npos;)
                    expected.replace(at, 4, std::string(alef) + "\xD9\x84");
            EXPECT_NE(text.find(squeezed(expected)), std::string::npos)
                << language.code << " " << t.number << ": " << t.text;
        }
    }
}

#endif
