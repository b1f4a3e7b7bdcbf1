// The words file beside a picture: what is read, and everything refused before it could reach
// a terminal or a page; the words in the adapter, shown only while their picture is.
#include "adapter_fixture.h"
#include "pc/bios/video.h"
#include "pc/hardware/modes.h"
#include "pc/monitor/journal.h"
#include "pc/monitor/picture_words.h"
#include "pc/monitor/words.h"

#include <gtest/gtest.h>

namespace {

using pc::words::Picture;
using pc::words::Words;

// Checks two things: that the text form of a picture's words survives a round trip and is refused
// when damaged, and that words published into the adapter are given back only while the screen
// lines they belong to are unchanged. The file tests share one valid picture, so a refusal can be
// traced to the one field an entry spoils. The adapter tests depend on their order: take a test
// adapter, set a graphics mode, light some pixels, take the fingerprint of the lines, publish
// under it, and only then ask what is shown.
const Picture picture{"0123456789abcdef", 640, 154};
// The value of a valid picture line: 16 lower-case hex digits, one space, then width x height.
// Entries that test another field build on it, so the parser gets past the first line.
const std::string digest = "0123456789abcdef 640x154";

TEST(WordsFile, ReadsWhatItWrites) {
    // Fields run language, translation, pronunciation, english. The French entry has an empty
    // pronunciation, which must come back empty and not be refused, and zh-Hans needs the hyphen
    // in a language tag.
    const Words cases[] = {
        {"ja", "ありがとう", "arigatō", "Thank you."},
        {"ar", "شكرا", "shukran", "Thank you."},
        {"fr", "Merci.", "", "Thank you."},
        {"zh-Hans", "谢谢", "Xièxie", "Thank you."},
    };
    for (const Words& w : cases) {
        Words back;
        Picture p;
        std::string reason;
        ASSERT_TRUE(pc::words::parse(pc::words::file_text(w, picture), back, p, reason))
            << w.translation << ": " << reason;
        EXPECT_EQ(back, w);
        EXPECT_EQ(p, picture);
    }
}

TEST(WordsFile, RefusesDamagedOrUnsafeText) {
    // One reason covers each way the picture line can fail: no hex digits, no size, an upper-case
    // digit, a height of 0, a height of 15400, and a space after the size.
    const char* bad_picture =
        "the picture is not named by its digest (16 hex digits) and size (WxH)";
    // A valid file, spoiled below in two ways: a sixth line is added, or the final newline is cut.
    // The second is reported as a missing english line, so a line counts only when its newline is
    // there.
    const std::string good = pc::words::file_text({"en", "ok", "ok", "ok"}, picture);
    const struct {
        // Some literals are split after \x9b because a hex escape takes in every hex digit that
        // follows, and the 2 of "2J" would become part of it. A lone 9B byte is not UTF-8, while
        // C2 9B is the proper encoding of U+009B and is refused as a control character instead.
        std::string text;
        // Byte positions count from the start of the field's value, not of the line: in "a", ESC,
        // "[2Jb" the escape is at byte 1.
        const char* reason;
    } cases[] = {
        {"picture " + digest + "\nlanguage ja\ntranslation a\x1b[2Jb\npronunciation \nenglish x\n",
         "translation: an escape sequence at byte 1"},
        {"picture " + digest +
             "\nlanguage ja\ntranslation a\npronunciation \x9b"
             "2J\nenglish x\n",
         "pronunciation: not UTF-8 at byte 0"},
        {"picture " + digest +
             "\nlanguage ja\ntranslation a\npronunciation \xc2\x9b"
             "2J\nenglish x\n",
         "pronunciation: the control character U+009B at byte 0"},
        {"picture " + digest + "\nlanguage ja\ntranslation a\rb\npronunciation \nenglish x\n",
         "translation: the control character U+000D at byte 1"},
        {"picture " + digest +
             "\nlanguage ja\ntranslation a\npronunciation \nenglish \xe2\x80\xae"
             "x\n",
         "english: the control character U+202E at byte 0"},
        {"picture " + digest + "\nlanguage ja\ntranslation \xc0\xaf\npronunciation \nenglish x\n",
         "translation: not UTF-8 at byte 0"},
        {"picture " + digest +
             "\nlanguage ja\ntranslation \xed\xa0\x80\npronunciation \nenglish x\n",
         "translation: not UTF-8 at byte 0"},
        {"picture " + digest + "\nlanguage ja\ntranslation \xe3\x81\npronunciation \nenglish x\n",
         "translation: not UTF-8 at byte 0"},
        {"picture " + digest + "\nlanguage ja\ntranslation \npronunciation \nenglish x\n",
         "no translation"},
        {"picture " + digest + "\nlanguage ja\ntranslation a\nenglish x\n",
         "line 4 is not \"pronunciation ...\""},
        {"picture xyz\nlanguage ja\ntranslation a\npronunciation \nenglish x\n", bad_picture},
        {"picture 0123456789abcdef\nlanguage ja\ntranslation a\npronunciation \nenglish x\n",
         bad_picture},
        {"picture 0123456789abcdeF 640x154\nlanguage ja\ntranslation a\npronunciation \nenglish "
         "x\n",
         bad_picture},
        {"picture 0123456789abcdef 640x0\nlanguage ja\ntranslation a\npronunciation \nenglish x\n",
         bad_picture},
        {"picture 0123456789abcdef 640x15400\nlanguage ja\ntranslation a\npronunciation \nenglish "
         "x\n",
         bad_picture},
        {"picture 0123456789abcdef 640x154 \nlanguage ja\ntranslation a\npronunciation \nenglish "
         "x\n",
         bad_picture},
        {good + "more\n", "more than five lines"},
        {"picture " + digest + "\nlanguage ja\"\ntranslation a\npronunciation \nenglish x\n",
         "the language is not a tag (letters, digits and hyphens)"},
        {"picture " + digest + "\nlanguage \ntranslation a\npronunciation \nenglish x\n",
         "the language is not a tag (letters, digits and hyphens)"},
        {"picture " + digest + "\ntranslation a\npronunciation \nenglish x\n",
         "line 2 is not \"language ...\""},
        {good.substr(0, good.size() - 1), "no line \"english\""},
        {"picture " + digest + "\nlanguage ja\ntranslation " + std::string(2100, 'a') +
             "\npronunciation \nenglish x\n",
         "larger than 2048 bytes"},
        {"", "no line \"picture\""},
    };
    for (const auto& one : cases) {
        Words w;
        Picture p;
        std::string reason;
        EXPECT_FALSE(pc::words::parse(one.text, w, p, reason)) << one.reason;
        // Compared whole, so both the wording and the reported position are fixed by this table.
        EXPECT_EQ(reason, one.reason);
    }
}

TEST(WordsFile, LiesBesideItsPicture) {
    EXPECT_EQ(pc::words::path_beside("JAP/12JAP.gtd"), "JAP/12JAP.wds");
    // The dot here belongs to a directory, so nothing is replaced and the extension is added at
    // the end.
    EXPECT_EQ(pc::words::path_beside("/a.b/world1"), "/a.b/world1.wds");
    EXPECT_NE(pc::words::picture_digest("a"), pc::words::picture_digest("b"));
    // FNV-1a's own values, shorter and longer than a turn of eight bytes, with a tail.
    std::string bytes;
    // Every byte value three times over. Values from 128 up are negative where char is signed, so
    // a digest that did not treat bytes as unsigned would differ here.
    for (int i = 0; i < 3 * 256; ++i) bytes += static_cast<char>(i);
    bytes += "xyz";
    // Lengths matter: 1 and 6 bytes are less than one turn of eight, 24 bytes are exactly three
    // turns, and 771 bytes are 96 turns and a tail of 3.
    const std::pair<std::string, const char*> digests[] = {
        {"", "cbf29ce484222325"},
        {"a", "af63dc4c8601ec8c"},
        {"foobar", "85944171f73967e8"},
        {"the picture of phrase 12", "fe30d6e7c6667f6f"},
        {bytes, "6b59249a88c80720"}};
    for (const auto& [text, want] : digests)
        EXPECT_EQ(pc::words::picture_digest(text), want) << text.size() << " bytes";
}

} // namespace

namespace {

// The words published for a picture stand for the screen only while its lines hold it.
TEST(PictureWords, ShownWhileThePictureIsThere) {
    pc::AdapterFile& a = pc_test::test_adapter(pc::Card::ega);
    ASSERT_TRUE(pc::video::set_mode(pc::mode_ega_640x350));
    // Taken after set_mode, since it describes the mode being shown.
    const pc::ModeGeometry& g = pc::shown_geometry(a);
    // Writes the first byte of line y. Segment times 16 is the linear address, and taking off
    // video_memory_base turns it into an index into the adapter's memory.
    auto light = [&](int y, std::uint8_t bits) {
        a.memory[g.segment * 16u - pc::video_memory_base + pc::line_offset(g, y)] = bits;
    };
    const Words w{"ja", "ありがとう", "Arigatō", "Thank you."};
    Words out;
    EXPECT_EQ(pc::picture_words::lines_fingerprint(a, 154), 0u) << "dark lines have none";
    light(40, 0xF0);
    const std::uint64_t fingerprint = pc::picture_words::lines_fingerprint(a, 154);
    ASSERT_NE(fingerprint, 0u);
    ASSERT_TRUE(pc::publish_words(pc::picture_words::joined(w), 154, fingerprint));
    ASSERT_TRUE(pc::picture_words::shown(a, out));
    EXPECT_EQ(out, w);
    EXPECT_EQ(pc::picture_words::shown_lines(a), 154u);

    light(200, 0xFF); // below the picture: the menu, the phrase
    EXPECT_TRUE(pc::picture_words::shown(a, out));
    // The last line covered, and a single bit: that is enough to change the fingerprint.
    light(153, 0x01); // in it
    EXPECT_FALSE(pc::picture_words::shown(a, out));
    light(153, 0x00);
    // Putting the pixels back brings the words back, so a mismatch hides them without discarding
    // them.
    EXPECT_TRUE(pc::picture_words::shown(a, out));
    // A character the BIOS drew over the picture, or a text mode: no words.
    a.text_layer[3][5] = 'A';
    EXPECT_FALSE(pc::picture_words::shown(a, out));
    a.text_layer[3][5] = ' ';
    // A space in the text layer counts as no character.
    EXPECT_TRUE(pc::picture_words::shown(a, out));
    ASSERT_TRUE(pc::video::set_mode(pc::mode_text_colour));
    EXPECT_FALSE(pc::picture_words::shown(a, out));
}

// Another process may write anything into the adapter: what is not safe text is not shown.
TEST(PictureWords, UnsafeTextInTheAdapterIsNotShown) {
    pc::AdapterFile& a = pc_test::test_adapter(pc::Card::ega);
    ASSERT_TRUE(pc::video::set_mode(pc::mode_ega_640x350));
    const pc::ModeGeometry& g = pc::shown_geometry(a);
    // Lights something so the fingerprint is not 0; the refusals below then come from the text
    // alone.
    a.memory[g.segment * 16u - pc::video_memory_base + pc::line_offset(g, 10)] = 0x18;
    const std::uint64_t fingerprint = pc::picture_words::lines_fingerprint(a, 154);
    Words out;
    for (const std::string& text :
         {std::string("a\x1b[2J\nb\nc"), std::string("a\nb\xc0\nc"), std::string("a\nb"),
          std::string("\nb\nc"), std::string("a\nb\nc\x9b")}) {
        // Publishing accepts these texts; the check is made when they are read back by shown().
        ASSERT_TRUE(pc::publish_words(text, 154, fingerprint));
        // Escaped, so a failure message does not send the raw control bytes to the terminal.
        EXPECT_FALSE(pc::picture_words::shown(a, out)) << pc::journal::escape(text);
    }
    // The same picture and fingerprint with sound text are shown, which proves the loop's setup
    // was good.
    ASSERT_TRUE(pc::publish_words("a\nb\nc\nja", 154, fingerprint));
    EXPECT_TRUE(pc::picture_words::shown(a, out));
    EXPECT_FALSE(pc::publish_words(std::string(pc::words_capacity + 1, 'a'), 154, fingerprint));
}

} // namespace
