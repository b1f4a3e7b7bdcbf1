// Pictures of phrases over the bundled fonts: inside the picture area, centred, legible or
// refused, and the same bits every time.
#include "tools/mklang/render.h"

#include <gtest/gtest.h>

using namespace mklang;

namespace {

// The smallest rectangle around the ink, with all four edges inside it: a single pixel at (5, 7)
// gives left = right = 5 and top = bottom = 7.
struct Box {
    // Starts inside out, so the first pixel found sets every edge through min and max. A right
    // edge still at -1 means that no ink was seen.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
};

Box ink_box(const Bitmap& b) {
    Box box;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            if (b.ink(x, y)) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

// Each test gets fonts and a renderer of its own, so no test depends on what another has drawn.
class RenderTest : public testing::Test {
  protected:
    void SetUp() override {
        SourceError e;
        // A fatal failure here keeps the test's body from running, so no test draws with fonts
        // that were not loaded.
        ASSERT_TRUE(load_fonts(MKLANG_FONTS, fonts, e)) << error_text(e);
        open_renderer(fonts, renderer);
    }
    void TearDown() override {
        // The reverse of SetUp: the renderer was opened on the fonts, so it is closed before they
        // are freed.
        close_renderer(renderer);
        free_fonts(fonts);
    }
    FontSet fonts;
    Renderer renderer;
};

} // namespace

TEST_F(RenderTest, EveryScriptFitsTheAreaCentred) {
    struct Case {
        // In order: translation, pronunciation, the translation's font, the font for Latin text,
        // and the language tag. The French case has no pronunciation; the others draw two lines.
        PictureText text;
    } cases[] = {
        {{"Parlez-vous français ?", "", "DejaVu Sans", "DejaVu Sans", "fr"}},
        {{"日本語を話しますか？", "Nihongo o hanashimasu ka?", "IPAexGothic", "DejaVu Sans", "ja"}},
        {{"هل تتكلم العربية؟", "Hal tatakallam al-'arabiyya?", "Noto Sans Arabic UI", "DejaVu Sans",
          "ar"}},
        {{"क्या आप हिंदी बोलते हैं?", "Kya aap Hindi bolte hain?", "Noto Sans Devanagari UI",
          "DejaVu Sans", "hi"}},
        {{"Πηγαίνετέ με σε αυτή τη διεύθυνση, παρακαλώ.", "Pigénete me se aftí ti diéfthinsi.",
          "DejaVu Sans", "DejaVu Sans", "el"}},
    };
    for (const Case& c : cases) {
        Bitmap b;
        std::string reason;
        ASSERT_TRUE(render_picture(renderer, c.text, b, reason)) << reason;
        EXPECT_EQ(b.width, picture_width);
        EXPECT_EQ(b.height, picture_height);
        Box box = ink_box(b);
        // Checked first, because the edges of an empty box are only its starting values.
        ASSERT_FALSE(box.empty()) << c.text.text;
        // The outermost columns and rows must stay blank: ink touching them could be the rest of a
        // glyph that was cut off.
        EXPECT_GT(box.left, 0);
        EXPECT_LT(box.right, picture_width - 1);
        EXPECT_GT(box.top, 0);
        EXPECT_LT(box.bottom, picture_height - 1);
        // The middle may be up to 12 pixels off, as it is taken from the ink and not from the
        // line's box: letters with tails, or a light mark at one end, shift it. Ink from column
        // 100 to 540 has its middle at 320, dead centre in 640.
        EXPECT_NEAR((box.left + box.right) / 2.0, picture_width / 2.0, 12) << c.text.text;
        EXPECT_NEAR((box.top + box.bottom) / 2.0, picture_height / 2.0, 12) << c.text.text;
    }
}

TEST_F(RenderTest, ThePronunciationLineLiesBelowTheTranslation) {
    PictureText text{"はい。", "", "IPAexGothic", "DejaVu Sans", "ja"};
    Bitmap alone, both;
    std::string reason;
    ASSERT_TRUE(render_picture(renderer, text, alone, reason));
    // Only this field changes between the two pictures, so any movement comes from the added line.
    text.pronunciation = "Hai.";
    ASSERT_TRUE(render_picture(renderer, text, both, reason));
    // The same translation moves up to make room for the smaller line under it.
    EXPECT_LT(ink_box(both).top, ink_box(alone).top);
    EXPECT_GT(ink_box(both).bottom, ink_box(alone).bottom);
}

namespace {

// Pixels of the word's box in `alone` that differ in `line` when moved by `shift` columns.
int mismatches(const Bitmap& line, const Bitmap& alone, int shift) {
    // Only the box of the lone word is compared, so other ink in the line, such as the question
    // mark, counts only where it falls inside the moved box.
    Box box = ink_box(alone);
    int count = 0;
    for (int y = box.top; y <= box.bottom; ++y)
        for (int x = box.left; x <= box.right; ++x)
            count += alone.ink(x, y) != line.ink(x + shift, y);
    return count;
}

} // namespace

TEST_F(RenderTest, ArabicRunsRightToLeft) {
    // The question mark ends the sentence, so on an Arabic line it stands left of the word,
    // and centring moves the word to the right.
    PictureText question{"نعم؟", "", "Noto Sans Arabic UI", "DejaVu Sans", "ar"};
    PictureText word{"نعم", "", "Noto Sans Arabic UI", "DejaVu Sans", "ar"};
    Bitmap q, w;
    std::string reason;
    ASSERT_TRUE(render_picture(renderer, question, q, reason));
    ASSERT_TRUE(render_picture(renderer, word, w, reason));
    // How far the line's right edge lies beyond the word's. A centred word 40 wide covers 300 to
    // 339; with 10 more for the mark the line covers 295 to 344, so the shift is 5.
    const int shift = ink_box(q).right - ink_box(w).right;
    // With a smaller shift the two positions compared below would be nearly the same and prove
    // nothing.
    ASSERT_GT(shift, 2);
    // Set left to right, the word would have moved left by about as much, and -shift would fit
    // better. Asking for less than a quarter of the mismatches makes the answer clear without
    // demanding identical pixels.
    EXPECT_LT(mismatches(q, w, shift), mismatches(q, w, -shift) / 4)
        << "the word sits at the right of the line";
}

TEST_F(RenderTest, TooLongOrUnknownIsRefused) {
    std::string words;
    // 60 words of 19 characters with their blanks, 1140 in all. They can be broken at the blanks,
    // so it is the height that runs out.
    for (int i = 0; i < 60; ++i) words += "Zimmerreservierung ";
    Bitmap b;
    std::string reason;
    EXPECT_FALSE(
        render_picture(renderer, {words, "", "DejaVu Sans", "DejaVu Sans", "de"}, b, reason));
    EXPECT_NE(reason.find("does not fit in 640 x 154 pixels at 16 pixels"), std::string::npos)
        << reason;
    // So long that the height of its lines overflowed Pango's units and seemed to fit.
    std::string megabyte;
    // Pango counts in 1/1024 of a pixel in an int, which ends near two million pixels of height;
    // 999,999 bytes of short words are there to pass that.
    for (int i = 0; i < 333333; ++i) megabyte += "ab ";
    // The long text comes once as translation and once as pronunciation, since either can be the
    // one that overflows.
    for (const PictureText& huge :
         {PictureText{megabyte, "", "DejaVu Sans", "DejaVu Sans", "en"},
          PictureText{"Ja.", megabyte, "DejaVu Sans", "DejaVu Sans", "de"}}) {
        // Cleared so that the words of the refusal before cannot satisfy the check.
        reason.clear();
        EXPECT_FALSE(render_picture(renderer, huge, b, reason)) << huge.text.size();
        EXPECT_NE(reason.find("does not fit in 640 x 154 pixels"), std::string::npos) << reason;
    }
    reason.clear();
    // A hieroglyph that the fonts lack: the picture is refused instead of showing an empty box in
    // its place.
    EXPECT_FALSE(render_picture(renderer, {"\U00013000", "", "DejaVu Sans", "DejaVu Sans", "en"}, b,
                                reason));
    EXPECT_NE(reason.find("has a glyph"), std::string::npos) << reason;
}

// Both pictures come from one renderer, so anything the first drawing leaves behind in it must not
// change the second.
TEST_F(RenderTest, SameTextSameBits) {
    PictureText text{"안녕하세요.", "Annyeonghaseyo.", "WenQuanYi Micro Hei", "DejaVu Sans", "ko"};
    Bitmap a, b;
    std::string reason;
    ASSERT_TRUE(render_picture(renderer, text, a, reason));
    ASSERT_TRUE(render_picture(renderer, text, b, reason));
    EXPECT_EQ(a.bits, b.bits);
}
