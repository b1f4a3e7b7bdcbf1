// What a build writes, file by file, each with the key of its bytes, and the jobs that make
// the files the cache does not hold yet.
#pragma once

#include "pc/monitor/words.h"
#include "tools/mklang/jobs.h"

#include <set>
#include <string>
#include <vector>

namespace mklang {

struct Output {
    std::string rel;   // below the set: "JAP/12JAP.gtd"
    std::string key;   // of its bytes
    std::string ext;   // its cache entry is KEY + ext; empty for a file written from `bytes`
    std::string bytes; // english.qry, the driver files, recordings
    std::string png;   // the file name of its PNG copy, when one is wanted
    int job = -1;      // the job that makes its entry
    // A picture's words file: its words, and the output of the picture whose digest it names
    // (known once the picture is made).
    pc::words::Words words;
    int picture = -1;
};

// A language's line in the build's report.
struct LanguageCount {
    std::string code;
    std::string name;
    int translated = 0;
    int phrases = 0;
    int pictures = 0;
    int voices = 0;
    int phrasebooks = 0;
};

struct Plan {
    std::vector<Output> outputs;
    std::vector<Job> jobs;                       // one a distinct key
    std::set<std::string> dirs;                  // the set's directories, even when empty
    std::vector<LanguageCount> counts;           // one a language, in source order
    std::vector<std::vector<int>> language_jobs; // the jobs each language's files wait for
};

struct PlanOptions {
    bool voices = true;     // false: pictures only
    bool synthesis = false; // espeak-ng is there
    bool png = false;       // PNG copies of the pictures
    bool phrasebooks = true;
};

// The picture of a phrase the language lacks: "not translated yet" under the language's own
// words for it, or alone when the source gives none.
PictureText missing_picture(const LanguageSource& language);

// False with the error for a recording that cannot be used. Notes for the user go to `note`.
bool make_plan(const Inputs& inputs, const PlanOptions& options, const std::string& records,
               const std::string& land_text, Plan& plan, std::vector<std::string>& notes,
               std::string& error);

} // namespace mklang
