// Building a whole language set from a content directory into an output directory.
#pragma once

#include "tools/mklang/fonts.h"
#include "tools/mklang/plan.h"
#include "tools/mklang/voice.h"

#include <functional>
#include <string>
#include <vector>

namespace mklang {

struct BuildOptions {
    std::string content_dir; // english.txt, fonts.txt, world-land.txt, languages/*.txt
    std::string out_dir;
    std::string png_dir;           // also write each picture as PNG here, when not empty
    bool voices = true;            // false: pictures only
    bool phrasebooks = true;       // the PDFs in OUT_DIR/phrasebook/
    std::vector<std::string> only; // language codes to build; empty: all
    std::string cache_dir;         // empty: default_cache_dir()
    bool cache = true;             // false: make everything, keep nothing
    int workers = 0;               // 0: one a core
};

// The cache's place when not told: $XDG_CACHE_HOME/veldranik/mklang, else
// ~/.cache/veldranik/mklang. Keys say everything that makes an entry, so sets built from any
// sources can share it.
std::string default_cache_dir();

struct BuildSummary {
    int languages = 0;
    int phrases = 0;
    int pictures = 0;
    int voices = 0;
    int phrasebooks = 0;
    int made = 0;     // files made by this build
    int cached = 0;   // files taken from the cache
    int in_place = 0; // files the set held already
    int workers = 0;
    double picture_seconds = 0; // of all workers together
    double voice_seconds = 0;
    double seconds = 0;
};

// Notes for the user ("FRE has no voice: pictures only"), progress (jobs done of all), and a
// language's counts once all its files are made.
struct BuildReport {
    std::function<void(const std::string&)> note;
    std::function<void(int done, int total)> progress;
    std::function<void(const LanguageCount&)> language;
};

// False with the error text (file and line where a source is at fault).
bool build_set(const BuildOptions& options, const BuildReport& report, BuildSummary& summary,
               std::string& error);

// The sources of a content directory, read and checked, without building anything.
struct Sources {
    Catalogue catalogue;
    std::vector<LanguageSource> languages;
};
bool read_content(const std::string& content_dir, const std::vector<std::string>& only,
                  Sources& sources, std::string& error);

} // namespace mklang

namespace mklang {

// Checks that the build makes of sources already read: every font family among the fonts of
// fonts.txt, every voice one espeak-ng has; the error names the source's line.
bool check_fonts(const FontSet& fonts, const std::vector<LanguageSource>& languages,
                 SourceError& error);
bool check_voices(const VoiceEngine& voices, const std::vector<LanguageSource>& languages,
                  SourceError& error);

// The error for a language whose code another source has already.
std::string same_code(const LanguageSource& language, const std::string& other_file);

} // namespace mklang
