// Text to one-bit pictures with Pango and Cairo: shaping, direction, line breaking and font
// fallback over the pinned fonts, grey rendering thresholded at half.
#pragma once

#include "tools/mklang/bitmap.h"
#include "tools/mklang/fonts.h"

#include <string>

typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoContext PangoContext;

namespace mklang {

// The part of the screen that the front end leaves to a picture: rows 1 to 11 of 14-line
// cells, so that neither its 14-line nor its 16-line rows 12 to 23 reach it.
constexpr int picture_width = 640;
constexpr int picture_height = 154;

// Below these pixel sizes a translation or its pronunciation no longer reads well.
constexpr int smallest_text = 16;
constexpr int smallest_pronunciation = 12;
constexpr int largest_text = 60;

struct Renderer {
    PangoFontMap* font_map = nullptr;
    PangoContext* context = nullptr;
};

void open_renderer(const FontSet& fonts, Renderer& renderer);

// What besides the text decides a picture's bytes: the font files (by path, size and time of
// change), the versions of Pango, Cairo and HarfBuzz, and of mklang's own drawing.
std::string render_identity(const FontSet& fonts);
void close_renderer(Renderer& renderer);

struct PictureText {
    std::string text;
    std::string pronunciation; // empty: no second line
    std::string font;
    std::string latin_font;
    std::string language; // Pango language tag
};

// The translation centred, wrapped and as large as fits, its pronunciation smaller below it;
// false with a reason when no legible size fits or a character has no glyph.
bool render_picture(Renderer& renderer, const PictureText& text, Bitmap& picture,
                    std::string& reason);

// Whether render_picture would draw the text (some legible size fits, every character has a
// glyph), without drawing it; false with the reason it would give.
bool picture_fits(Renderer& renderer, const PictureText& text, std::string& reason);

// One line of text at a pixel size, cut to its ink.
Bitmap render_label(Renderer& renderer, const std::string& text, const std::string& font, int size,
                    bool bold);

} // namespace mklang
