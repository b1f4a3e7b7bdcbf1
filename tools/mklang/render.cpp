/*
 * Lays out text with Pango, draws it with Cairo in shades of grey and cuts the result to one bit a
 * pixel. A Renderer holds the font map and context that the layouts are made from, so it must be
 * opened first and closed last. For a picture, try_size measures the text at one size, and
 * render_picture compares the sizes, evens out the lines of the best one and draws it.
 * picture_fits goes through the same measuring but stops at the first size that fits. Layouts and
 * canvases are released by hand, on the failing paths too.
 */
#include "tools/mklang/render.h"

#include <cairo.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <hb.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>

namespace mklang {
namespace {

// The margins leave a box of 640 - 2 * 12 = 616 by 154 - 2 * 4 = 146 pixels for the text.
constexpr int side_margin = 12;
constexpr int top_margin = 4;

// Far more than fits at the smallest size in any script. A much longer text is never laid
// out: the height of its thousands of lines overflows Pango's units and could pass for a fit.
constexpr std::size_t longest_text = 16384;

// The caller owns the returned layout and must unref it. A width of 0 leaves the text unwrapped,
// broken only at its own line breaks.
PangoLayout* make_layout(Renderer& renderer, const std::string& text, const std::string& font,
                         const std::string& language, int size, int width, bool bold) {
    PangoLayout* layout = pango_layout_new(renderer.context);
    PangoFontDescription* description = pango_font_description_from_string(font.c_str());
    // The absolute size replaces any size named in the font string; Pango counts in units of 1 /
    // PANGO_SCALE pixel.
    pango_font_description_set_absolute_size(description, size * PANGO_SCALE);
    if (bold) pango_font_description_set_weight(description, PANGO_WEIGHT_BOLD);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    PangoAttrList* attributes = pango_attr_list_new();
    // The list takes over the attribute, so only the list is unreferenced. The language tag lets
    // Pango choose glyphs and line breaks by language where the characters alone do not decide.
    pango_attr_list_insert(attributes,
                           pango_attr_language_new(pango_language_from_string(language.c_str())));
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
    if (width > 0) {
        pango_layout_set_width(layout, width * PANGO_SCALE);
        // Breaks between words where it can, and inside a word only when the word is too long for
        // a line.
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    }
    pango_layout_set_text(layout, text.c_str(), -1);
    return layout;
}

// The rows a layout covers from its top: its lines and any ink that reaches beyond them.
struct Extent {
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
};

Extent extent_of(PangoLayout* layout) {
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    Extent e;
    e.top = std::min(ink.y, logical.y);
    e.bottom = std::max(ink.y + ink.height, logical.y + logical.height);
    // Sideways only the ink counts, so blank edges do not make a text too wide; a layout without
    // ink falls back to its logical box.
    e.left = ink.width > 0 ? ink.x : logical.x;
    e.right = ink.width > 0 ? ink.x + ink.width : logical.x + logical.width;
    return e;
}

// Draws layouts on a grey surface and keeps the pixels that are at least half covered.
struct Canvas {
    cairo_surface_t* surface;
    cairo_t* cr;
};

Canvas open_canvas(int width, int height) {
    Canvas c;
    // A new A8 surface starts at zero and holds coverage only, which is what threshold reads.
    c.surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    c.cr = cairo_create(c.surface);
    return c;
}

void draw(Canvas& c, PangoLayout* layout, double x, double y) {
    cairo_move_to(c.cr, x, y);
    pango_cairo_show_layout(c.cr, layout);
}

// Ends the canvas: its context and surface are destroyed here, so it must not be drawn on
// afterwards.
Bitmap threshold(Canvas& c) {
    cairo_surface_flush(c.surface);
    int width = cairo_image_surface_get_width(c.surface);
    int height = cairo_image_surface_get_height(c.surface);
    int stride = cairo_image_surface_get_stride(c.surface);
    const unsigned char* grey = cairo_image_surface_get_data(c.surface);
    Bitmap b = blank_bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (grey[y * stride + x] >= 128) b.set_ink(x, y);
    cairo_destroy(c.cr);
    cairo_surface_destroy(c.surface);
    return b;
}

} // namespace

// The versions are those of the libraries running. Fonts are added in the order of the set, so a
// changed order changes the identity as well as a changed file.
std::string render_identity(const FontSet& fonts) {
    // Raise when a change to the drawing here changes pictures made from the same text.
    std::string identity = "mklang pictures 1";
    identity += std::string(", pango ") + pango_version_string() + ", cairo " +
                cairo_version_string() + ", harfbuzz " + hb_version_string();
    for (const FontFile& font : fonts.files) {
        struct stat st {};
        stat(font.path.c_str(), &st);
        identity += "\n" + font.path + " " + std::to_string(st.st_size) + " " +
                    std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    }
    return identity;
}

void open_renderer(const FontSet& fonts, Renderer& renderer) {
    // The FreeType backend gives a map built on fontconfig, which the next call needs to limit it
    // to the set's own configuration.
    renderer.font_map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(renderer.font_map), fonts.config);
    renderer.context = pango_font_map_create_context(renderer.font_map);
    // Sizes are pixels; rendering settings are fixed so that no desktop setting leaks in.
    pango_cairo_context_set_resolution(renderer.context, 72);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    pango_cairo_context_set_font_options(renderer.context, options);
    cairo_font_options_destroy(options);
}

// Clearing the struct means that a second call finds nothing to unref.
void close_renderer(Renderer& renderer) {
    if (renderer.context) g_object_unref(renderer.context);
    if (renderer.font_map) g_object_unref(renderer.font_map);
    renderer = {};
}

namespace {

// One layout of a picture at one size: the translation and its pronunciation line.
struct Candidate {
    // Both layouts are owned by the candidate. Copying the struct copies only the pointers, so
    // just one of the copies may be released.
    PangoLayout* main = nullptr;
    PangoLayout* second = nullptr;
    Extent e1, e2;
    int gap = 0;
    int total = 0;
    int lines = 0;
    bool fits = false;
};

void release(Candidate& c) {
    if (c.main) g_object_unref(c.main);
    if (c.second) g_object_unref(c.second);
    c = {};
}

bool inside_width(const Extent& e, int width) {
    return e.left >= 0 && e.right <= width;
}

// Measures without drawing. The result holds its layouts whether it fits or not, and the caller
// must release it.
Candidate try_size(Renderer& renderer, const PictureText& text, int size, int box_width,
                   int box_height) {
    Candidate c;
    c.main = make_layout(renderer, text.text, text.font, text.language, size, box_width, false);
    c.e1 = extent_of(c.main);
    c.lines = pango_layout_get_line_count(c.main);
    c.total = c.e1.bottom - c.e1.top;
    bool wide = inside_width(c.e1, box_width);
    if (!text.pronunciation.empty()) {
        // Size 40 gives a pronunciation of 22 pixels; 16 gives 9, raised to 12; 60 gives 33,
        // lowered to 26.
        int small =
            std::clamp(static_cast<int>(std::lround(size * 0.55)), smallest_pronunciation, 26);
        c.second = make_layout(renderer, text.pronunciation, text.latin_font, "en", small,
                               box_width, false);
        c.e2 = extent_of(c.second);
        c.gap = std::max(4, size / 4);
        c.total += c.gap + c.e2.bottom - c.e2.top;
        // The pronunciation's first line is not counted, so that having one does not lower a
        // picture's score; its further wrapped lines are.
        c.lines += pango_layout_get_line_count(c.second) - 1;
        wide = wide && inside_width(c.e2, box_width);
    }
    c.fits = wide && c.total <= box_height;
    return c;
}

// The narrowest width that keeps the layout's number of lines, so that wrapped lines come
// out of even length instead of a full line over a stray word; the layout is left at it.
int balance(PangoLayout* layout, int width) {
    const int lines = pango_layout_get_line_count(layout);
    if (lines < 2) return width;
    // A binary search: high is a width known to keep the line count, low is taken as too narrow.
    // Two lines in 616 pixels start from low = 154.
    int low = width / lines / 2, high = width;
    while (high - low > 1) {
        int mid = (low + high) / 2;
        pango_layout_set_width(layout, mid * PANGO_SCALE);
        bool same =
            pango_layout_get_line_count(layout) == lines && inside_width(extent_of(layout), mid);
        (same ? high : low) = mid;
    }
    // The last width tried may have been one that failed, so the layout is set back to the best
    // one.
    pango_layout_set_width(layout, high * PANGO_SCALE);
    return high;
}

bool has_unknown_glyphs(PangoLayout* layout) {
    return layout && pango_layout_get_unknown_glyphs_count(layout) > 0;
}

std::string no_fit_reason() {
    return "does not fit in " + std::to_string(picture_width) + " x " +
           std::to_string(picture_height) + " pixels at " + std::to_string(smallest_text) +
           " pixels or more";
}

std::string no_glyph_reason(const PictureText& text) {
    return "no font in fonts.txt has a glyph for a character of \"" + text.text + "\"";
}

} // namespace

// Uses the same box, measuring and reasons as render_picture; a change to one must be made in the
// other, or the check and the build disagree.
bool picture_fits(Renderer& renderer, const PictureText& text, std::string& reason) {
    if (text.text.size() > longest_text || text.pronunciation.size() > longest_text) {
        reason = no_fit_reason();
        return false;
    }
    // The smallest size that fits is usually the first tried: the build takes the best of all.
    for (int size = smallest_text; size <= largest_text; ++size) {
        Candidate c = try_size(renderer, text, size, picture_width - 2 * side_margin,
                               picture_height - 2 * top_margin);
        const bool unknown = has_unknown_glyphs(c.main) || has_unknown_glyphs(c.second);
        const bool fits = c.fits;
        release(c);
        if (unknown) {
            reason = no_glyph_reason(text);
            return false;
        }
        if (fits) return true;
    }
    reason = no_fit_reason();
    return false;
}

bool render_picture(Renderer& renderer, const PictureText& text, Bitmap& picture,
                    std::string& reason) {
    const int box_width = picture_width - 2 * side_margin;
    const int box_height = picture_height - 2 * top_margin;
    const std::string no_fit = no_fit_reason();
    if (text.text.size() > longest_text || text.pronunciation.size() > longest_text) {
        reason = no_fit;
        return false;
    }
    // Large text is better, but a wrapped line costs as much as 8 pixels of size.
    constexpr int line_cost = 8;
    // Owns the layouts of the best size so far; every way out below has to release it.
    Candidate best;
    int best_score = 0;
    // A score is at most its size, so sizes at or below the best score cannot win. If 60 fits on
    // three lines it scores 44, and the search ends at size 45.
    for (int size = largest_text; size >= smallest_text && size > best_score; --size) {
        Candidate c = try_size(renderer, text, size, box_width, box_height);
        if (has_unknown_glyphs(c.main) || has_unknown_glyphs(c.second)) {
            release(c);
            release(best);
            reason = no_glyph_reason(text);
            return false;
        }
        // Size 40 on two lines scores 32 and loses to size 36 on one line, which scores 36. On
        // equal scores the larger size stays, as it came first.
        int score = size - line_cost * (c.lines - 1);
        // The test for an empty best lets the first fitting size in even when many lines push its
        // score below zero.
        if (c.fits && (!best.main || score > best_score)) {
            release(best);
            best = c;
            best_score = score;
        } else {
            release(c);
        }
    }
    if (!best.main) {
        reason = no_fit;
        return false;
    }
    Canvas canvas = open_canvas(picture_width, picture_height);
    // Centres the block of both texts. The layout is drawn from its origin, so ink reaching above
    // it (a negative top) moves the origin down.
    int y = (picture_height - best.total) / 2 - best.e1.top;
    int w1 = balance(best.main, box_width);
    // balance leaves the layout narrower than the box, so it is shifted by half the difference to
    // stay in the middle.
    draw(canvas, best.main, side_margin + (box_width - w1) / 2, y);
    if (best.second) {
        int w2 = balance(best.second, box_width);
        draw(canvas, best.second, side_margin + (box_width - w2) / 2,
             y + best.e1.bottom + best.gap - best.e2.top);
    }
    picture = threshold(canvas);
    release(best);
    return true;
}

// Draws whatever size is asked for, with no check for fit or missing glyphs.
Bitmap render_label(Renderer& renderer, const std::string& text, const std::string& font, int size,
                    bool bold) {
    PangoLayout* layout = make_layout(renderer, text, font, "en", size, 0, bold);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    // A text without ink still gets a picture of 1 x 1.
    Canvas canvas = open_canvas(std::max(1, ink.width), std::max(1, ink.height));
    draw(canvas, layout, -ink.x, -ink.y);
    g_object_unref(layout);
    return threshold(canvas);
}

} // namespace mklang
