// mklang: builds a ready-to-run language set (english.qry, pictures, voices, world map and the
// BGI driver files) from the text sources of a content directory.
#include "build_set.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Goes to stdout for --help, and to stderr with exit code 2 when the command line is wrong.
const char* usage_text =
    "Usage: mklang [options] CONTENT_DIR OUT_DIR\n"
    "\n"
    "Builds a language set from the text sources in CONTENT_DIR:\n"
    "  english.txt        the English catalogue, \"N phrase\" lines\n"
    "  languages/*.txt    one source per language\n"
    "  fonts.txt          the font files pictures may use (\"PACKAGE PATH\" lines)\n"
    "  world-land.txt     the land of the world map\n"
    "and writes into OUT_DIR: english.qry, CODE/NCODE.gtd pictures, CODEZ/NCODE.VWV voices,\n"
    "world1.gtd and the driver files CGA.BGI, EGAVGA.BGI and HERC.BGI. The set is moved into\n"
    "OUT_DIR only once it is whole: a build that fails leaves OUT_DIR as it was.\n"
    "\n"
    "Options:\n"
    "  --png DIR       also write every picture as DIR/NCODE.png (and DIR/world1.png)\n"
    "  --only CODES    build only these languages, codes separated by commas (JAP,FRE)\n"
    "  --no-voices     pictures only\n"
    "  --quiet         no progress line and no summary\n"
    "  --help          this text\n"
    "  --version       the version\n"
    "\n"
    "See content/README.md for the source format.\n";

using Clock = std::chrono::steady_clock;

// State shared by the note and progress callbacks and the end of main. The start time is taken
// when the object is made, so the silent first second counts from just before the build.
struct Progress {
    Clock::time_point start = Clock::now();
    bool quiet = false;
    bool terminal = isatty(STDERR_FILENO) != 0;
    // True once a progress line without a newline has gone to the terminal, so that it has to be
    // wiped before other text is written.
    bool shown = false;
    std::string last_step;
};

// Cuts the list at its commas, puts ASCII letters in upper case and drops empty pieces: "jap,,FRE"
// gives JAP and FRE. The codes are not checked against the languages here.
std::vector<std::string> split_codes(const std::string& text) {
    std::vector<std::string> codes;
    std::size_t from = 0;
    // With "JAP," the second round starts at 4, the length of the text. substr still accepts that
    // position and gives an empty piece; one past it would throw.
    while (from <= text.size()) {
        std::size_t comma = text.find(',', from);
        std::string code = text.substr(from, comma == std::string::npos ? comma : comma - from);
        for (char& c : code)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!code.empty()) codes.push_back(code);
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return codes;
}

} // namespace

int main(int argc, char** argv) {
    mklang::BuildOptions options;
    bool quiet = false;
    std::vector<std::string> paths;
    // Arguments are taken in order, so --help or --version ends the run before later ones are
    // looked at. An option that needs a value but comes last fails its i + 1 test and falls
    // through to the unknown option branch. A lone "-" counts as a path.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage_text, stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("mklang (veldranik) %s\n", VELDRANIK_VERSION);
            return 0;
        } else if (arg == "--png" && i + 1 < argc) {
            options.png_dir = argv[++i];
        } else if (arg == "--only" && i + 1 < argc) {
            options.only = split_codes(argv[++i]);
        } else if (arg == "--no-voices") {
            options.voices = false;
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "mklang: unknown option %s\n%s", arg.c_str(), usage_text);
            return 2;
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != 2) {
        std::fputs(usage_text, stderr);
        return 2;
    }
    options.content_dir = paths[0];
    options.out_dir = paths[1];

    Progress progress;
    progress.quiet = quiet;
    mklang::BuildReport report;
    // Notes are printed even with --quiet. On a terminal the progress line is wiped first, or the
    // note would be written onto its end.
    report.note = [&](const std::string& text) {
        if (progress.shown && progress.terminal) std::fputs("\r\033[K", stderr);
        std::fprintf(stderr, "mklang: %s\n", text.c_str());
    };
    // After the first second: one line rewritten in place on a terminal, else one line for
    // each step begun, so that build logs stay short.
    report.progress = [&](const std::string& step, int done, int total) {
        if (progress.quiet) return;
        // A step that begins within the first second is not stored in last_step, so its line still
        // appears if the step goes on after that.
        if (std::chrono::duration<double>(Clock::now() - progress.start).count() < 1.0) return;
        if (progress.terminal) {
            std::fprintf(stderr, "\r\033[Kmklang: %s %d/%d", step.c_str(), done, total);
            progress.shown = true;
        } else if (step != progress.last_step) {
            std::fprintf(stderr, "mklang: %s ...\n", step.c_str());
        }
        progress.last_step = step;
    };

    mklang::BuildSummary summary;
    std::string error;
    bool ok = mklang::build_set(options, report, summary, error);
    if (progress.shown) std::fputs("\r\033[K", stderr);
    // Exit code 1 is a failed build, 2 a wrong command line.
    if (!ok) {
        std::fprintf(stderr, "mklang: %s\n", error.c_str());
        return 1;
    }
    if (!quiet)
        std::printf("mklang: %d languages, %d phrases, %d pictures, %d voices in %.1f s "
                    "(pictures %.1f s, voices %.1f s) into %s\n",
                    summary.languages, summary.phrases, summary.pictures, summary.voices,
                    summary.seconds, summary.picture_seconds, summary.voice_seconds,
                    options.out_dir.c_str());
    return 0;
}
