// A phrasebook to print or keep on a phone: one PDF a language, a page for each theme of the
// catalogue, each phrase in English beside its translation in the language's own script and
// its pronunciation. The text is real text in the PDF (drawn by Pango on Cairo's PDF
// surface), so that a reader can search it and copy from it.
#pragma once

#include "tools/mklang/fonts.h"
#include "tools/mklang/source.h"

#include <string>

namespace mklang {

// The pages: the catalogue's themes, or groups of 15 phrases where it names none (the
// front end's list shows 15 a page).
struct Page {
    int first = 0;
    int last = 0;
    std::string title;
};
std::vector<Page> phrasebook_pages(const Catalogue& catalogue);

// Raise when a change to the layout here changes the PDF made from the same sources.
constexpr const char* phrasebook_version = "mklang phrasebook 2";

bool make_phrasebook(const FontSet& fonts, const Catalogue& catalogue,
                     const LanguageSource& language, std::string& pdf, std::string& error);

// "Japanese" for JAPANESE.
std::string display_name(const std::string& name);

// What a missing phrase shows, in English.
constexpr const char* not_translated_text = "not translated yet";

} // namespace mklang
