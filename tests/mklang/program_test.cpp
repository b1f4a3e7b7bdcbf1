// mklang as a program: what a build writes, that it writes the same bytes every time, and
// the errors it gives for sources, fonts and voices at fault.
#include "pc/monitor/words.h"
#include "tests/mklang/fixture.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;
using mtest::Content;
using test_support::read_file;

namespace {

// Hits may overlap, because the search resumes one character after the last one: "aa" is found
// twice in "aaa".
int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

// Two languages go through one build: FRE with voices and GRE with "voice none", so the counts
// below differ between them only where voices are concerned.
TEST(Build, WritesTheWholeSet) {
    Content c;
    mtest::Run r = c.build({"--png", c.png});
    ASSERT_EQ(r.status, 0) << r.output;

    // english.qry is a run of fixed 75-byte records, one for each catalogue phrase. The exact size
    // of 225 bytes leaves no room for a header, a count or line ends.
    const std::string qry = read_file(c.out + "/english.qry");
    ASSERT_EQ(qry.size(), 3u * 75);
    for (std::size_t n = 1; n <= 3; ++n) {
        const std::string& phrase = mtest::catalogue_phrases[n - 1];
        // Phrase n starts at byte (n - 1) * 75, so phrase 2 takes bytes 75 to 149, and blanks fill
        // its record. A fixture phrase over 75 bytes would make the unsigned 75 - size() wrap
        // round, so the fixture has to keep its phrases within the record.
        EXPECT_EQ(qry.substr((n - 1) * 75, 75), phrase + std::string(75 - phrase.size(), ' '));
    }
    EXPECT_EQ(qry.substr(0, 13), "Do you speak ");

    for (const char* code : {"FRE", "GRE"})
        for (int n = 1; n <= 3; ++n) {
            std::string name = std::to_string(n) + code;
            // The size is read back from the picture's own bytes, so a file that is there but has
            // the wrong shape fails too.
            mtest::PictureSize size =
                mtest::picture_size(read_file(c.out + "/" + code + "/" + name + ".gtd"));
            EXPECT_EQ(size.width, 640u) << name;
            EXPECT_EQ(size.length, 154u) << name;
            EXPECT_TRUE(fs::is_regular_file(c.png + "/" + name + ".png")) << name;
        }
    for (int n = 1; n <= 3; ++n) {
        std::string voice = read_file(c.out + "/FREZ/" + std::to_string(n) + "FRE.VWV");
        // A plain WAV header is 44 bytes long, so the extra 1000 demand real sound after it. This
        // is an ASSERT because substr(8, 4) below would throw on a file shorter than 8 bytes.
        ASSERT_GT(voice.size(), 44u + 1000);
        // A WAV file has "RIFF" at byte 0 and "WAVE" at byte 8; the four bytes between them hold a
        // length, which varies with the voice and is not compared.
        EXPECT_EQ(voice.substr(0, 4), "RIFF");
        EXPECT_EQ(voice.substr(8, 4), "WAVE");
    }
    // is_empty throws when the path does not exist, so this also asks that the voice directory of
    // a silent language is made.
    EXPECT_TRUE(fs::is_empty(c.out + "/GREZ")) << "voice none: pictures only";
    // The notice comes once for the language, not once for each of its three phrases.
    EXPECT_EQ(count_of(r.output, "GRE has no voice"), 1) << r.output;

    mtest::PictureSize map = mtest::picture_size(read_file(c.out + "/world1.gtd"));
    EXPECT_EQ(map.width, 640u);
    EXPECT_EQ(map.length, 350u);
    // file_size throws for a missing file, so a driver that was not written fails the test as
    // surely as an empty one.
    for (const char* driver : {"CGA.BGI", "EGAVGA.BGI", "HERC.BGI"})
        EXPECT_GT(fs::file_size(c.out + "/" + driver), 0u) << driver;

    for (const char* code : {"FRE", "GRE"})
        EXPECT_GT(fs::file_size(c.out + "/phrasebook/" + code + ".pdf"), 1000u) << code;
    EXPECT_NE(r.output.find("mklang: FRE FRENCH 3 of 3 phrases, 3 pictures, 3 voices, 1 "
                            "phrasebook\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("mklang: GRE GREEK 3 of 3 phrases, 3 pictures, 0 voices"),
              std::string::npos)
        << r.output;
    // The totals add the map to the languages' pictures: 3 + 3 + 1 = 7. The voices are those of
    // FRE alone, and each language has one phrasebook.
    EXPECT_NE(r.output.find("mklang: 2 languages, 3 phrases, 7 pictures, 3 voices, 2 "
                            "phrasebooks in "),
              std::string::npos)
        << r.output;
}

// Beside every picture, the words it shows and the digest of its bytes; a phrase the language
// lacks has the words its picture says instead.
TEST(Build, WritesEachPicturesWords) {
    Content c;
    std::string greek = mtest::greek_source;
    // Cuts from phrase 3 to the end of the source, so its indented lines go with it. The fixture
    // must contain this text: if find fails, erase throws.
    greek.erase(greek.find("3 Πού"));
    // Goes in before the first "1 " of the source, which has to be the start of phrase 1: the
    // keyword belongs to the header, ahead of the phrases.
    greek.insert(greek.find("1 "), "not-translated Δεν έχει μεταφραστεί ακόμα\n");
    c.write("languages/greek.txt", greek);
    // Voices and phrasebooks play no part in what is compared here, so the build skips them.
    mtest::Run r = c.build({"--no-voices", "--no-phrasebooks"});
    ASSERT_EQ(r.status, 0) << r.output;
    const struct {
        const char* file;
        // In order: the language tag, the text shown, its pronunciation and the English phrase.
        // French leaves the pronunciation empty. For the missing Greek phrase the source's own
        // not-translated text stands in, with "not translated yet" where the pronunciation would
        // be.
        pc::words::Words words;
    } cases[] = {
        {"FRE/2FRE", {"fr", "Bonjour.", "", "Hello."}},
        {"FRE/3FRE", {"fr", "Où est l'hôtel ?", "", mtest::catalogue_phrases[2]}},
        {"GRE/1GRE", {"el", "Μιλάτε ελληνικά;", "Miláte elliniká?", mtest::catalogue_phrases[0]}},
        {"GRE/3GRE",
         {"el", "Δεν έχει μεταφραστεί ακόμα", "not translated yet", mtest::catalogue_phrases[2]}},
    };
    for (const auto& one : cases) {
        pc::words::Words words;
        pc::words::Picture picture;
        std::string reason;
        const std::string text = read_file(c.out + "/" + one.file + ".wds");
        // parse fills both the words and the picture's record. An ASSERT, since the comparisons
        // after it mean nothing when the text was not read.
        ASSERT_TRUE(pc::words::parse(text, words, picture, reason)) << one.file << ": " << reason;
        EXPECT_EQ(words, one.words) << one.file << ":\n" << text;
        // The digest is worked out afresh from the .gtd beside it, so a .wds left over from other
        // picture bytes would not match.
        EXPECT_EQ(picture, (pc::words::Picture{pc::words::picture_digest(
                                                   read_file(c.out + "/" + one.file + ".gtd")),
                                               640, 154}))
            << one.file;
    }
    // The map is a picture as well, but it shows no phrase and so gets no words file.
    EXPECT_FALSE(fs::exists(c.out + "/world1.wds"));
}

// The set's files, without mklang's record of what it placed.
std::map<std::string, std::string> set_files(const std::string& dir) {
    // The keys are whole paths, so two results can be compared only when both were read from the
    // same directory.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.path().filename() != ".mklang-manifest")
            files[e.path().string()] = read_file(e.path().string());
    return files;
}

// Twice from nothing, without the cache and through it, on one worker and on several.
TEST(Build, SameSourcesSameBytes) {
    Content c;
    // This run gives the reference bytes: one worker, and nothing taken from or put into a cache.
    ASSERT_EQ(c.build({"--no-cache", "--jobs", "1"}).status, 0);
    const std::map<std::string, std::string> first = set_files(c.out);
    // The sum is 22 files. Without it, two builds that both lacked a file would still compare as
    // equal.
    EXPECT_EQ(first.size(), 1u + 6 + 6 + 3 + 1 + 3 + 2)
        << "qry, pictures, their words, voices, map, drivers, PDFs";
    // Nothing may be cached yet, or the next build would not start from nothing.
    EXPECT_FALSE(fs::exists(c.cache));
    // The output goes before each further build; otherwise files still in place could pass for
    // newly written ones.
    fs::remove_all(c.out);
    // Four workers may finish in any order, which must not show in the bytes. This run also fills
    // the cache for the next one.
    ASSERT_EQ(c.build({"--jobs", "4"}).status, 0);
    EXPECT_EQ(set_files(c.out), first);
    fs::remove_all(c.out);
    mtest::Run r = c.build();
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(set_files(c.out), first);
    // The 12 are the 7 pictures, 3 voices and 2 phrasebooks of the summary. None is "in place",
    // because the output was removed just before.
    EXPECT_NE(r.output.find(": 0 made, 12 from the cache, 0 in place"), std::string::npos)
        << r.output;
}

TEST(Build, OnlyAndNoVoices) {
    Content c;
    // The code is given in small letters and still selects GRE.
    mtest::Run r = c.build({"--only", "gre", "--no-voices"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(fs::exists(c.out + "/GRE/3GRE.gtd"));
    EXPECT_FALSE(fs::exists(c.out + "/FRE"));
    // With --no-voices the voice directory is not made at all, unlike the empty one that "voice
    // none" leaves.
    EXPECT_FALSE(fs::exists(c.out + "/GREZ"));
}

TEST(Build, ErrorsNameTheFileAndLine) {
    struct Case {
        // Relative to the content directory. An existing name replaces that source; frenchy.txt is
        // added beside french.txt, which is what makes the two codes clash.
        std::string file;
        std::string text;
        std::string error; // after the content directory
    } cases[] = {
        {"languages/french.txt", std::string(mtest::french_source) + "  accent grave\n",
         "/languages/french.txt:9: unknown keyword \"accent\""},
        {"fonts.txt", "fonts-nothing /nonexistent/Nothing.ttf\n",
         "/fonts.txt:1: font file /nonexistent/Nothing.ttf is missing (install the Debian "
         "package fonts-nothing)"},
        {"languages/greek.txt",
         "language GREEK\nfont Nope Sans\npango el\nvoice none\n1 Ναι.\n pronounce Ne.\n"
         "2 Ναι.\n pronounce Ne.\n3 Ναι.\n pronounce Ne.\n",
         "/languages/greek.txt:2: font family \"Nope Sans\" is not among the fonts of"},
        {"languages/french.txt",
         "language FRENCH\nfont DejaVu Sans\npango fr\nvoice xx-nowhere\n1 Oui.\n2 Non.\n3 Si.\n",
         "/languages/french.txt:4: espeak-ng has no voice \"xx-nowhere\""},
        {"languages/french.txt",
         "language FRENCH\nfont DejaVu Sans\npango fr\nvoice fr-fr\n1 Oui.\n2 Non.\n3 Si.\n"
         "  record ../voices/3FRE.wav\n",
         "/languages/french.txt:8: recording"},
        {"languages/french.txt",
         "language FRENCH\nfont DejaVu Sans\npango fr\nvoice fr-fr\n1 Oui.\n2 " +
             std::string(900, 'x') + "\n3 Si.\n",
         "/languages/french.txt:6: phrase 2: does not fit in 640 x 154 pixels"},
        {"languages/french.txt",
         "language FRENCH\nfont DejaVu Sans\npango fr\nvoice none\nnot-translated " +
             std::string(900, 'x') + "\n1 Oui ?\n",
         "/languages/french.txt:5: phrase 2: does not fit in 640 x 154 pixels"},
        {"english.txt", "1 Do you speak this language?\n2 " + std::string(76, 'o') + "\n",
         "/english.txt:2: the phrase is 76 characters long, 75 at most"},
        {"languages/frenchy.txt", std::string("language FRENCHY") + (mtest::french_source + 15),
         "/languages/frenchy.txt: FRENCHY has the code FRE of "},
    };
    for (const Case& k : cases) {
        // Fresh content for each case, so the fault of one cannot answer for the next.
        Content c;
        c.write(k.file, k.text);
        mtest::Run r = c.build();
        // Faults in the content end with status 1; status 2 is kept for a wrong command line.
        EXPECT_EQ(r.status, 1) << k.error;
        // Searching from "mklang: " and the full path on shows that the message names the very
        // file, not just the fault.
        EXPECT_NE(r.output.find("mklang: " + c.content + k.error), std::string::npos)
            << "expected: " << k.error << "\ngot: " << r.output;
    }
}

// A code on the map that would touch another: moved clear when its source gives no offsets,
// and named with the other when both give theirs.
TEST(Build, MapLabelsThatTouchAreMovedOrNamed) {
    Content c;
    const std::string head = "language DUTCH\nfont DejaVu Sans\npango nl\nvoice none\n";
    // Longitude comes first, then latitude. 2.5 48.9 lies a fraction of a degree from the French
    // 2.35 48.86, so the two codes would touch. Only phrase 1 is translated, which a source may
    // do.
    c.write("languages/dutch.txt", head + "place 2.5 48.9\n1 Spreekt u Nederlands?\n");
    mtest::Run r = c.build({"--no-voices", "--no-phrasebooks"});
    EXPECT_EQ(r.status, 0) << r.output;
    // "place 2.35 48.86" is 16 characters long, so exactly that text is replaced by itself plus
    // the offsets 6 -6. The fixture must keep this spelling, as replace throws when find comes
    // back empty-handed.
    c.write("languages/french.txt",
            std::string(mtest::french_source)
                .replace(std::string(mtest::french_source).find("place 2.35 48.86"), 16,
                         "place 2.35 48.86 6 -6"));
    // Both labels now have the same fixed offset, so they lie as close together as their places
    // do, and neither may be moved to clear the other.
    c.write("languages/dutch.txt", head + "place 2.5 48.9 6 -6\n1 Spreekt u Nederlands?\n");
    r = c.build({"--no-voices", "--no-phrasebooks"});
    EXPECT_EQ(r.status, 1) << r.output;
    // Both sources are named with their place lines, as changing either one would settle it.
    EXPECT_NE(r.output.find("the map labels of DUT (" + c.content +
                            "/languages/dutch.txt:5) and FRE (" + c.content +
                            "/languages/french.txt:5) overlap"),
              std::string::npos)
        << r.output;
}

// Takes in more than set_files does: directories, marked "<dir>", and mklang's own manifest. A
// stray empty directory or a rewritten manifest therefore shows up as a difference.
std::map<std::string, std::string> files_of(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        files[e.path().string()] = e.is_regular_file() ? read_file(e.path().string()) : "<dir>";
    return files;
}

// A build that fails halfway (the second language's last phrase does not fit) leaves the set
// of the build before it as it was, byte for byte, and nothing of its own; into a new
// directory it leaves no directory at all.
TEST(Build, AFailedBuildLeavesTheOutputAsItWas) {
    Content c;
    ASSERT_EQ(c.build().status, 0);
    // Taken after a build that succeeded; the failing one writes to the same directory.
    const std::map<std::string, std::string> before = files_of(c.out);
    // Phrases 2 and 3 change here and in both languages, so a build that replaced files as it went
    // would leave visibly different bytes behind.
    c.write("english.txt", "1 Do you speak this language?\n2 Good day.\n3 Where is the hotel?\n");
    c.write("languages/french.txt",
            "language FRENCH\nfont DejaVu Sans\npango fr\nvoice fr-fr\nplace 2.35 48.86\n"
            "1 Parlez-vous ?\n2 Bonne journée.\n3 L'hôtel ?\n");
    c.write("languages/greek.txt", "language GREEK\nfont DejaVu Sans\npango el\nvoice none\n"
                                   "1 Ναι;\n  pronounce Ne?\n2 Γεια.\n  pronounce Yia.\n3 " +
                                       std::string(2000, 'x') + "\n");
    mtest::Run r = c.build();
    ASSERT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("greek.txt:9: phrase 3: does not fit"), std::string::npos) << r.output;
    EXPECT_EQ(files_of(c.out), before);
    EXPECT_TRUE(fs::exists(c.cache)) << "what was made before the failure is kept";

    // The sources are still the faulty ones, but this directory does not exist yet, so there is no
    // earlier set to fall back on.
    const std::string fresh = c.dir.path() + "/fresh";
    r = mtest::run_mklang({"--quiet", c.content, fresh});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(fresh));
}

// A rebuild replaces the set's files and drops those of phrases since removed; files of the
// user's own in its directories stay.
TEST(Build, ARebuildDropsRemovedPhrasesOnly) {
    Content c;
    ASSERT_EQ(c.build().status, 0);
    // Phrase 3 leaves the catalogue and both languages together, since a translation of a phrase
    // that is not in the catalogue is an error in itself.
    c.write("english.txt", "1 Do you speak this language?\n2 Hello.\n");
    c.write("languages/french.txt",
            "language FRENCH\nfont DejaVu Sans\npango fr\nvoice fr-fr\n1 Oui ?\n2 Salut.\n");
    c.write("languages/greek.txt", "language GREEK\nfont DejaVu Sans\npango el\nvoice none\n"
                                   "1 Ναι;\n  pronounce Ne?\n2 Γεια.\n  pronounce Yia.\n");
    // The temporary stream closes at the end of the statement, so the bytes are on file before the
    // build starts. The note lies inside FRE, the directory from which the build has to drop
    // 3FRE.gtd.
    std::ofstream(c.out + "/FRE/notes.txt") << "mine\n";
    ASSERT_EQ(c.build().status, 0);
    // One of each kind that phrase 3 had: a French picture, a French voice and a Greek picture.
    for (const char* gone : {"/FRE/3FRE.gtd", "/FREZ/3FRE.VWV", "/GRE/3GRE.gtd"})
        EXPECT_FALSE(fs::exists(c.out + gone)) << gone;
    for (const char* kept : {"/FRE/2FRE.gtd", "/FREZ/2FRE.VWV", "/GRE/2GRE.gtd", "/world1.gtd"})
        EXPECT_TRUE(fs::exists(c.out + kept)) << kept;
    EXPECT_EQ(read_file(c.out + "/FRE/notes.txt"), "mine\n");
    EXPECT_EQ(fs::file_size(c.out + "/english.qry"), 2u * 75);
    // Of the names beginning with ".mklang-" only the manifest may remain at the top of the
    // output; any other would be left over from the build.
    for (const auto& e : fs::directory_iterator(c.out))
        EXPECT_FALSE(e.path().filename().string().starts_with(".mklang-") &&
                     e.path().filename() != ".mklang-manifest")
            << e.path();

    // A file where a language's directory goes stops the build before anything is moved.
    const std::string other = c.dir.path() + "/other";
    fs::create_directory(other);
    // A plain file, so the directory GRE cannot be made under that name.
    std::ofstream(other + "/GRE") << "mine\n";
    mtest::Run r = mtest::run_mklang({"--quiet", c.content, other});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("mklang: cannot write the set: " + other + "/GRE is in the way"),
              std::string::npos)
        << r.output;
    // The whole directory is compared, so FRE or english.qry written before the obstacle was met
    // would fail here.
    EXPECT_EQ(files_of(other), (std::map<std::string, std::string>{{other + "/GRE", "mine\n"}}));
}

TEST(CommandLine, HelpAndUsage) {
    mtest::Run help = mtest::run_mklang({"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match only at the very start, so nothing may be printed ahead of
    // the usage line.
    EXPECT_EQ(help.output.rfind("Usage: mklang [options] CONTENT_DIR OUT_DIR\n", 0), 0u);
    for (const char* part :
         {"--png DIR", "--jobs N", "--cache DIR", "--no-cache",
          "mklang export [--content DIR] FILE.csv",
          "mklang import [--content DIR] [--remove-phrases] [--remove-columns] FILE.csv",
          "mklang status [--content DIR] [--write]", "(default: ./content)"})
        EXPECT_NE(help.output.find(part), std::string::npos) << part;
    // Too few arguments, unknown options, a job count of 0, a missing or second CSV file, and
    // options that belong to another subcommand: --write is for status, --remove-phrases for
    // import.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{},
                                               {"one"},
                                               {"--bogus", "a", "b"},
                                               {"--jobs", "0", "a", "b"},
                                               {"export"},
                                               {"import", "a.csv", "b.csv"},
                                               {"status", "--bogus"},
                                               {"export", "--write", "a.csv"},
                                               {"status", "--remove-phrases"}}) {
        mtest::Run r = mtest::run_mklang(args);
        // Status 2 tells a wrong call from status 1, a build that failed.
        EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
        EXPECT_NE(r.output.find("Usage: mklang"), std::string::npos);
    }
}
