// Building a whole language set from a content directory into an output directory.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace mklang {

struct BuildOptions {
    std::string content_dir; // english.txt, fonts.txt, world-land.txt, languages/*.txt
    std::string out_dir;
    std::string png_dir;           // also write each picture as PNG here, when not empty
    bool voices = true;            // false: pictures only
    std::vector<std::string> only; // language codes to build; empty: all
};

struct BuildSummary {
    int languages = 0;
    int phrases = 0;
    int pictures = 0;
    int voices = 0;
    double picture_seconds = 0;
    double voice_seconds = 0;
    double seconds = 0;
};

// Notes for the user ("FRE has no voice: pictures only") and progress ("JAP 12/45").
struct BuildReport {
    std::function<void(const std::string&)> note;
    std::function<void(const std::string& code, int done, int total)> progress;
};

// False with the error text (file and line where a source is at fault).
bool build_set(const BuildOptions& options, const BuildReport& report, BuildSummary& summary,
               std::string& error);

} // namespace mklang
