// The fonts a build may use: exactly the files that fonts.txt names, so that pictures come out
// the same on every machine whatever else is installed.
#pragma once

#include "tools/mklang/source.h"

#include <string>
#include <vector>

typedef struct _FcConfig FcConfig;

namespace mklang {

struct FontFile {
    std::string package; // the Debian package that ships it, for the error message
    std::string path;
    int line = 0;
};

struct FontSet {
    std::string file;
    std::vector<FontFile> files;
    FcConfig* config = nullptr; // fontconfig over these files only
};

// Reads fonts.txt ("PACKAGE PATH" lines) and loads every file; a missing file is an error
// naming the line and the package to install.
bool load_fonts(const std::string& file, FontSet& fonts, SourceError& error);

void free_fonts(FontSet& fonts);

// True when a loaded font belongs to the family.
bool has_family(const FontSet& fonts, const std::string& family);

// The families of the loaded fonts, for error messages.
std::string family_list(const FontSet& fonts);

} // namespace mklang
