/*
 * Prints a build's report lines and notes, and keeps a progress bar on the terminal's last line.
 * The caller's Progress remembers whether a bar is on screen, so each printer first wipes it and
 * the next show_progress draws it again below the new text.
 */
#include "tools/mklang/progress.h"

#include "pc/monitor/journal.h"

#include <cstdio>

namespace mklang {

std::string language_line(const LanguageCount& c) {
    std::string line = c.code + " " + c.name + " " + std::to_string(c.translated) + " of " +
                       counted(c.phrases, "phrase", "phrases");
    if (c.translated < c.phrases) line += " (partial)";
    line += ", " + counted(c.pictures, "picture", "pictures") + ", " +
            counted(c.voices, "voice", "voices");
    if (c.phrasebooks) line += ", " + counted(c.phrasebooks, "phrasebook", "phrasebooks");
    return line;
}

void clear_progress(Progress& progress) {
    if (progress.bar_shown) std::fputs("\r\033[K", stdout);
    progress.bar_shown = false;
    std::fflush(stdout);
}

void show_language(Progress& progress, const LanguageCount& count) {
    if (progress.quiet) return;
    clear_progress(progress);
    std::printf("mklang: %s\n", pc::journal::escape(language_line(count)).c_str());
    std::fflush(stdout);
}

void show_progress(Progress& progress, int done, int total) {
    if (progress.quiet || !progress.terminal || total == 0) return;
    auto now = std::chrono::steady_clock::now();
    // Redraws come at most every 100 ms, except for the last one (done equals total) and the first
    // after the bar was cleared.
    if (done < total && progress.bar_shown &&
        now - progress.last_draw < std::chrono::milliseconds(100))
        return;
    progress.last_draw = now;
    constexpr int width = 30;
    // With 3 of 10 jobs done, 3 * 30 / 10 gives 9 marks, and resize adds 21 dots.
    const int filled = total ? done * width / total : width;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(width, '.');
    std::printf("\r\033[Kmklang: [%s] %d/%d to make", bar.c_str(), done, total);
    std::fflush(stdout);
    progress.bar_shown = true;
}

// Notes go to standard error even when quiet is set.
void show_note(Progress& progress, const std::string& text) {
    clear_progress(progress);
    std::fprintf(stderr, "mklang: %s\n", pc::journal::escape(text).c_str());
}

} // namespace mklang
