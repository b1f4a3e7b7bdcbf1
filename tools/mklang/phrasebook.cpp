/*
 * Lays out one language's phrases with Pango and draws them through Cairo as a PDF gathered in a
 * string. make_phrasebook sets up the surface, font map and context, asks phrasebook_pages for the
 * phrase ranges and has draw_page fill one sheet for each. draw_page measures its rows with
 * make_row before drawing, so that it can shrink the text to suit the page. A Writer carries the
 * Cairo and Pango objects through these calls.
 */
#include "tools/mklang/phrasebook.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>

namespace mklang {

// Page bounds are phrase numbers counted from 1, both ends included. With no themes and 32 phrases
// the pages are 1 to 15, 16 to 30 and 31 to 32.
std::vector<Page> phrasebook_pages(const Catalogue& catalogue) {
    std::vector<Page> pages;
    const int count = static_cast<int>(catalogue.phrases.size());
    if (!catalogue.themes.empty()) {
        // Phrases before the first theme make a page of their own.
        if (catalogue.themes.front().first > 1)
            pages.push_back({1, catalogue.themes.front().first - 1, "Phrases"});
        for (std::size_t i = 0; i < catalogue.themes.size(); ++i) {
            // A theme runs up to the phrase before the next theme: firsts of 1 and 11 among 20
            // phrases give 1 to 10 and 11 to 20. A theme left with no phrases, such as one that
            // starts where the next does, gets no page.
            int last = i + 1 < catalogue.themes.size() ? catalogue.themes[i + 1].first - 1 : count;
            if (last >= catalogue.themes[i].first)
                pages.push_back({catalogue.themes[i].first, last, catalogue.themes[i].name});
        }
        return pages;
    }
    for (int first = 1; first <= count; first += 15)
        pages.push_back({first, std::min(count, first + 14),
                         "Phrases " + std::to_string(first) + " to " +
                             std::to_string(std::min(count, first + 14))});
    return pages;
}

// Lowers ASCII capitals after the first byte only; the bytes of other letters in UTF-8 stay as
// they are.
std::string display_name(const std::string& name) {
    std::string shown = name;
    for (std::size_t i = 1; i < shown.size(); ++i)
        if (shown[i] >= 'A' && shown[i] <= 'Z') shown[i] = static_cast<char>(shown[i] - 'A' + 'a');
    return shown;
}

namespace {

// A4 in points.
constexpr double page_width = 595.28;
constexpr double page_height = 841.89;
constexpr double margin = 42;
constexpr double column_gap = 16;
// The English column's part of the width left after margins and gap: 595.28 - 84 - 16 is 495.28,
// so English gets about 188 points and the translation 307.
constexpr double english_share = 0.38;

struct Writer {
    PangoFontMap* font_map = nullptr;
    PangoContext* context = nullptr;
    cairo_t* cr = nullptr;
    const LanguageSource* language = nullptr;
};

// Returns a new layout that the caller must release with g_object_unref. The size is in points, as
// the PDF surface's unit is one point, and text wraps at the width, inside a word where it must.
PangoLayout* text_layout(Writer& w, const std::string& text, const std::string& family,
                         const std::string& pango_language, double size, double width,
                         bool bold = false, bool italic = false) {
    PangoLayout* layout = pango_layout_new(w.context);
    PangoFontDescription* font = pango_font_description_from_string(family.c_str());
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    if (bold) pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
    if (italic) pango_font_description_set_style(font, PANGO_STYLE_OBLIQUE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(
        attributes, pango_attr_language_new(pango_language_from_string(pango_language.c_str())));
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_text(layout, text.c_str(), -1);
    return layout;
}

double height_of(PangoLayout* layout) {
    int w = 0, h = 0;
    pango_layout_get_size(layout, &w, &h);
    return static_cast<double>(h) / PANGO_SCALE;
}

void show(Writer& w, PangoLayout* layout, double x, double y, double grey) {
    cairo_set_source_rgb(w.cr, grey, grey, grey);
    cairo_move_to(w.cr, x, y);
    pango_cairo_show_layout(w.cr, layout);
}

// One phrase: English on the left; the translation and its pronunciation on the right.
struct Row {
    PangoLayout* english = nullptr;
    PangoLayout* translation = nullptr;
    PangoLayout* second = nullptr; // the pronunciation, or "not translated yet"
    bool missing = false;
    double height = 0;
};

// Lays out phrase n at the given scale without drawing it. draw_page later stacks the same
// layouts, with the same gap of 1 under the translation, so its steps must add up to the height
// measured here. The row's layouts belong to the caller, who gives them to free_row.
Row make_row(Writer& w, const Catalogue& catalogue, int n, double scale) {
    const LanguageSource& language = *w.language;
    const double left = (page_width - 2 * margin - column_gap) * english_share;
    const double right = page_width - 2 * margin - column_gap - left;
    Row row;
    const std::string english =
        std::to_string(n) + "  " + catalogue.phrases[static_cast<std::size_t>(n - 1)].text;
    row.english = text_layout(w, english, "DejaVu Sans", "en", 10 * scale, left);
    const Translation* t = translation_of(language, n);
    row.missing = t == nullptr;
    if (t) {
        row.translation =
            text_layout(w, t->text, language.font, language.pango_language, 14 * scale, right);
        if (!t->pronunciation.empty()) {
            row.second = text_layout(w, t->pronunciation, language.latin_font, "en", 9 * scale,
                                     right, false, true);
            // Under right-to-left text the pronunciation keeps to the same side.
            PangoLayoutLine* first = pango_layout_get_line_readonly(row.translation, 0);
            if (first && first->resolved_dir == PANGO_DIRECTION_RTL)
                pango_layout_set_alignment(row.second, PANGO_ALIGN_RIGHT);
        }
    } else {
        // Without the language's own wording, translation stays null and the English note stands
        // alone in the right column.
        if (!language.not_translated.empty())
            row.translation = text_layout(w, language.not_translated, language.font,
                                          language.pango_language, 11 * scale, right);
        row.second = text_layout(w, not_translated_text, language.latin_font, "en", 9 * scale,
                                 right, false, true);
    }
    double right_height = (row.translation ? height_of(row.translation) : 0) +
                          (row.second ? height_of(row.second) + 1 : 0);
    row.height = std::max(height_of(row.english), right_height);
    return row;
}

void free_row(Row& row) {
    for (PangoLayout* l : {row.english, row.translation, row.second})
        if (l) g_object_unref(l);
    row = {};
}

void draw_page(Writer& w, const Catalogue& catalogue, const Page& page, int number, int pages) {
    const LanguageSource& language = *w.language;
    const double body = page_width - 2 * margin;
    PangoLayout* heading =
        text_layout(w, display_name(language.name) + " phrasebook", "DejaVu Sans", "en", 9, body);
    show(w, heading, margin, margin, 0.4);
    PangoLayout* title = text_layout(w, page.title, "DejaVu Sans", "en", 20, body, true);
    show(w, title, margin, margin + 14, 0);
    double top = margin + 14 + height_of(title) + 14;
    g_object_unref(heading);
    g_object_unref(title);

    // The largest size at which the page's rows fit.
    const double bottom = page_height - margin - 20;
    const double spacing = 9;
    std::vector<Row> rows;
    // Tries 1, 0.92, 0.846 and so on down to about 0.434, eleven sizes at most. Rows are freed at
    // the start of the next try, not at the end of this one, so the last ones laid out remain for
    // drawing.
    for (double scale = 1.0; scale > 0.4; scale *= 0.92) {
        for (Row& r : rows) free_row(r);
        rows.clear();
        double total = 0;
        for (int n = page.first; n <= page.last; ++n) {
            rows.push_back(make_row(w, catalogue, n, scale));
            total += rows.back().height + spacing;
        }
        if (top + total <= bottom) break;
    }
    // The same sum as in make_row; the two must change together, or the columns will not match the
    // widths the text was wrapped to.
    const double left = (body - column_gap) * english_share;
    double y = top;
    for (Row& row : rows) {
        show(w, row.english, margin, y, 0);
        double ry = y;
        if (row.translation) {
            show(w, row.translation, margin + left + column_gap, ry, row.missing ? 0.45 : 0);
            ry += height_of(row.translation) + 1;
        }
        if (row.second) show(w, row.second, margin + left + column_gap, ry, 0.45);
        // Half the spacing goes above the grey line and half below, 4.5 points each, which makes
        // up the 9 a row that the fitting loop counted.
        y += row.height + spacing / 2;
        cairo_set_source_rgb(w.cr, 0.8, 0.8, 0.8);
        cairo_set_line_width(w.cr, 0.5);
        cairo_move_to(w.cr, margin, y);
        cairo_line_to(w.cr, page_width - margin, y);
        cairo_stroke(w.cr);
        y += spacing / 2;
        free_row(row);
    }
    PangoLayout* foot = text_layout(w, std::to_string(number) + " / " + std::to_string(pages),
                                    "DejaVu Sans", "en", 8, body);
    pango_layout_set_alignment(foot, PANGO_ALIGN_CENTER);
    show(w, foot, margin, page_height - margin - 8, 0.4);
    g_object_unref(foot);
}

// Cairo hands over the PDF in pieces; closure is the string they are added to.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

bool make_phrasebook(const FontSet& fonts, const Catalogue& catalogue,
                     const LanguageSource& language, std::string& pdf, std::string& error) {
    // append only adds to the string, so old contents would end up before the PDF.
    pdf.clear();
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(append, &pdf, page_width, page_height);
    const std::string title = display_name(language.name) + " phrasebook";
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "mklang");
    // A fixed date: the same sources make the same file.
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, "2000-01-01T00:00:00Z");
    Writer w;
    w.language = &language;
    w.cr = cairo_create(surface);
    // The FreeType kind is needed for the cast below, as it is a Fontconfig-based map that takes a
    // configuration of its own.
    w.font_map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(w.font_map), fonts.config);
    w.context = pango_font_map_create_context(w.font_map);
    pango_cairo_context_set_resolution(w.context, 72);
    cairo_font_options_t* options = cairo_font_options_create();
    // Without hinting, glyph shapes and advances are not fitted to a pixel grid, so text keeps its
    // proportions as the scale changes.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(w.context, options);
    cairo_font_options_destroy(options);

    const std::vector<Page> pages = phrasebook_pages(catalogue);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        draw_page(w, catalogue, pages[i], static_cast<int>(i + 1), static_cast<int>(pages.size()));
        cairo_show_page(w.cr);
    }
    cairo_destroy(w.cr);
    // Finishing writes out the rest of the PDF, so the status is asked for after it, to catch
    // errors in that last part, and before the surface is destroyed.
    cairo_surface_finish(surface);
    cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    g_object_unref(w.context);
    g_object_unref(w.font_map);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = language.file + ": cannot make the phrasebook: " + cairo_status_to_string(status);
        return false;
    }
    return true;
}

} // namespace mklang
