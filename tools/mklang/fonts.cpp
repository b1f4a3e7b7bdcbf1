#include "fonts.h"

#include <fontconfig/fontconfig.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace mklang {

bool load_fonts(const std::string& file, FontSet& fonts, SourceError& error) {
    fonts.file = file;
    std::ifstream in(file);
    if (!in) {
        error = {file, 0, "cannot open the list of font files"};
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // The byte-order mark some editors put before UTF-8 text.
        if (number == 1 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        std::size_t gap = line.find_first_of(" \t", start);
        std::size_t path_start =
            gap == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", gap);
        if (path_start == std::string::npos) {
            error = {file, number, "expected a Debian package name and a font file"};
            return false;
        }
        std::string path = line.substr(path_start);
        while (!path.empty() && (path.back() == ' ' || path.back() == '\r')) path.pop_back();
        fonts.files.push_back({line.substr(start, gap - start), path, number});
    }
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
    fonts.config = nullptr;
}

namespace {

std::set<std::string> families(const FontSet& fonts) {
    std::set<std::string> names;
    FcFontSet* set = FcConfigGetFonts(fonts.config, FcSetApplication);
    for (int i = 0; set && i < set->nfont; ++i) {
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
    for (const std::string& name : families(fonts)) list += (list.empty() ? "" : ", ") + name;
    return list;
}

} // namespace mklang
