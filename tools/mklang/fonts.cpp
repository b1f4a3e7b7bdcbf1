/*
 * Builds a fontconfig configuration from a list of font files and answers which families it holds.
 * load_fonts parses the whole list before it loads the first font, and must succeed before
 * has_family or family_list is called. The FontSet owns the configuration until free_fonts.
 */
#include "tools/mklang/fonts.h"

#include <fontconfig/fontconfig.h>

#include <filesystem>
#include <set>

namespace mklang {

bool load_fonts(const std::string& file, FontSet& fonts, SourceError& error) {
    fonts.file = file;
    std::vector<SourceLine> lines;
    if (!read_lines(file, lines, error)) return false;
    for (const SourceLine& line : lines) {
        // The first run of blanks ends the package name; the path is the rest of the line, so it
        // may contain blanks itself.
        std::size_t gap = line.text.find_first_of(" \t");
        std::size_t path_start =
            gap == std::string::npos ? std::string::npos : line.text.find_first_not_of(" \t", gap);
        if (path_start == std::string::npos) {
            error = {file, line.number, "expected a Debian package name and a font file"};
            return false;
        }
        fonts.files.push_back(
            {line.text.substr(0, gap), line.text.substr(path_start), line.number});
    }
    // This starts empty, without the system's fonts. If a font fails below, the configuration
    // stays in fonts.config for free_fonts to release.
    fonts.config = FcConfigCreate();
    for (const FontFile& font : fonts.files) {
        if (!std::filesystem::is_regular_file(font.path)) {
            error = {file, font.line,
                     "font file " + font.path + " is missing (install the Debian package " +
                         font.package + ")"};
            return false;
        }
        if (!FcConfigAppFontAddFile(fonts.config,
                                    reinterpret_cast<const FcChar8*>(font.path.c_str()))) {
            error = {file, font.line, "fontconfig cannot read " + font.path};
            return false;
        }
    }
    return true;
}

void free_fonts(FontSet& fonts) {
    if (fonts.config) FcConfigDestroy(fonts.config);
    // Null again, so that a second call does nothing.
    fonts.config = nullptr;
}

namespace {

std::set<std::string> families(const FontSet& fonts) {
    std::set<std::string> names;
    // FcSetApplication is the set that FcConfigAppFontAddFile fills; it may be null when nothing
    // was added.
    FcFontSet* set = FcConfigGetFonts(fonts.config, FcSetApplication);
    for (int i = 0; set && i < set->nfont; ++i) {
        // One font can carry several family names, so k runs until none is left. The pattern owns
        // each string and the set keeps copies.
        FcChar8* name = nullptr;
        for (int k = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, k, &name) == FcResultMatch;
             ++k)
            names.insert(reinterpret_cast<const char*>(name));
    }
    return names;
}

} // namespace

bool has_family(const FontSet& fonts, const std::string& family) {
    return families(fonts).count(family) > 0;
}

std::string family_list(const FontSet& fonts) {
    std::string list;
    // The std::set yields names sorted and without repeats, so the list does not depend on the
    // order in fonts.txt.
    for (const std::string& name : families(fonts)) list += (list.empty() ? "" : ", ") + name;
    return list;
}

} // namespace mklang
