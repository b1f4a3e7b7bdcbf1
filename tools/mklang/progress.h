// What a build shows while it runs: a line for each language once it is made, and on a
// terminal a bar of the jobs done, redrawn in place under those lines.
#pragma once

#include "tools/mklang/build_set.h"

#include <chrono>
#include <string>

namespace mklang {

struct Progress {
    bool quiet = false;
    bool terminal = false; // standard output is one
    bool bar_shown = false;
    std::chrono::steady_clock::time_point last_draw;
};

void show_language(Progress& progress, const LanguageCount& count);
void show_progress(Progress& progress, int done, int total);
void show_note(Progress& progress, const std::string& text);
void clear_progress(Progress& progress);

// "JAP JAPANESE 45 of 45 phrases, 45 pictures, 45 voices, 1 phrasebook"
std::string language_line(const LanguageCount& count);

} // namespace mklang
