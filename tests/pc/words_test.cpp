// The words file beside a picture: what is read, and everything refused before it could reach
// a terminal or a page.
#include "pc/monitor/words.h"

#include <gtest/gtest.h>

namespace {

using pc::words::Picture;
using pc::words::Words;

const Picture picture{"0123456789abcdef", 640, 154};
const std::string digest = "0123456789abcdef 640x154";

TEST(WordsFile, ReadsWhatItWrites) {
    const Words cases[] = {
        {"ありがとう", "arigatō", "Thank you."},
        {"شكرا", "shukran", "Thank you."},
        {"Merci.", "", "Thank you."},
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
    const char* bad_picture =
        "the picture is not named by its digest (16 hex digits) and size (WxH)";
    const std::string good = pc::words::file_text({"ok", "ok", "ok"}, picture);
    const struct {
        std::string text;
        const char* reason;
    } cases[] = {
        {"picture " + digest + "\ntranslation a\x1b[2Jb\npronunciation \nenglish x\n",
         "translation: an escape sequence at byte 1"},
        {"picture " + digest +
             "\ntranslation a\npronunciation \x9b"
             "2J\nenglish x\n",
         "pronunciation: not UTF-8 at byte 0"},
        {"picture " + digest +
             "\ntranslation a\npronunciation \xc2\x9b"
             "2J\nenglish x\n",
         "pronunciation: the control character U+009B at byte 0"},
        {"picture " + digest + "\ntranslation a\rb\npronunciation \nenglish x\n",
         "translation: the control character U+000D at byte 1"},
        {"picture " + digest +
             "\ntranslation a\npronunciation \nenglish \xe2\x80\xae"
             "x\n",
         "english: the control character U+202E at byte 0"},
        {"picture " + digest + "\ntranslation \xc0\xaf\npronunciation \nenglish x\n",
         "translation: not UTF-8 at byte 0"},
        {"picture " + digest + "\ntranslation \xed\xa0\x80\npronunciation \nenglish x\n",
         "translation: not UTF-8 at byte 0"},
        {"picture " + digest + "\ntranslation \xe3\x81\npronunciation \nenglish x\n",
         "translation: not UTF-8 at byte 0"},
        {"picture " + digest + "\ntranslation \npronunciation \nenglish x\n", "no translation"},
        {"picture " + digest + "\ntranslation a\nenglish x\n",
         "line 3 is not \"pronunciation ...\""},
        {"picture xyz\ntranslation a\npronunciation \nenglish x\n", bad_picture},
        {"picture 0123456789abcdef\ntranslation a\npronunciation \nenglish x\n", bad_picture},
        {"picture 0123456789abcdeF 640x154\ntranslation a\npronunciation \nenglish x\n",
         bad_picture},
        {"picture 0123456789abcdef 640x0\ntranslation a\npronunciation \nenglish x\n", bad_picture},
        {"picture 0123456789abcdef 640x15400\ntranslation a\npronunciation \nenglish x\n",
         bad_picture},
        {"picture 0123456789abcdef 640x154 \ntranslation a\npronunciation \nenglish x\n",
         bad_picture},
        {good + "more\n", "more than four lines"},
        {good.substr(0, good.size() - 1), "no line \"english\""},
        {"picture " + digest + "\ntranslation " + std::string(2100, 'a') +
             "\npronunciation \nenglish x\n",
         "larger than 2048 bytes"},
        {"", "no line \"picture\""},
    };
    for (const auto& one : cases) {
        Words w;
        Picture p;
        std::string reason;
        EXPECT_FALSE(pc::words::parse(one.text, w, p, reason)) << one.reason;
        EXPECT_EQ(reason, one.reason);
    }
}

TEST(WordsFile, LiesBesideItsPicture) {
    EXPECT_EQ(pc::words::path_beside("JAP/12JAP.gtd"), "JAP/12JAP.wds");
    EXPECT_EQ(pc::words::path_beside("/a.b/world1"), "/a.b/world1.wds");
    EXPECT_NE(pc::words::picture_digest("a"), pc::words::picture_digest("b"));
    EXPECT_EQ(pc::words::picture_digest(""), "cbf29ce484222325");
}

} // namespace
