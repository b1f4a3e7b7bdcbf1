/*
 * Turns the build's arguments into one build_set call and prints what came of it. build_command
 * fills BuildOptions, gives build_set three callbacks that share one Progress, and ends with
 * either the error or a one-line summary. The exit status is 0 for a finished build, help or
 * version, 1 for a failed build and 2 for a wrong call. Errors and the summary are escaped on
 * their way out, because they can quote paths and arguments.
 */
#include "tools/mklang/build_command.h"

#include "pc/monitor/journal.h"
#include "tools/mklang/build_set.h"
#include "tools/mklang/progress.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace mklang {
namespace {

// Splits at commas and turns ASCII letters to capitals: "fre,,ger" gives FRE and GER. Empty pieces
// are dropped, so an empty text gives an empty list, which build_set takes as no restriction.
std::vector<std::string> split_codes(const std::string& text) {
    std::vector<std::string> codes;
    std::size_t from = 0;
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

int usage_error(const char* program, const char* usage, const std::string& what) {
    print_error(program, what);
    std::fputs(usage, stderr);
    return 2;
}

} // namespace

// A closing newline adds no empty line, while an empty line in the middle is kept: "a\nb\n" prints
// two lines. Splitting comes before escaping, so that the newlines still count as line ends.
void print_lines(std::FILE* to, const std::string& text) {
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::fprintf(to, "%s\n", pc::journal::escape(text.substr(from, end - from)).c_str());
        from = end + 1;
    }
}

void print_error(const char* program, const std::string& error) {
    std::fprintf(stderr, "%s: %s\n", program, pc::journal::escape(error).c_str());
}

int build_command(int argc, char** argv, const char* program, const char* usage) {
    BuildOptions options;
    Progress progress;
    progress.terminal = isatty(STDOUT_FILENO) != 0;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("%s (veldranik) %s\n", program, VELDRANIK_VERSION);
            // An option with a value matches only when another argument follows it; as the last
            // argument it falls through to the unknown option message.
            return 0;
        } else if (arg == "--png" && i + 1 < argc) {
            options.png_dir = argv[++i];
        } else if (arg == "--only" && i + 1 < argc) {
            options.only = split_codes(argv[++i]);
        } else if (arg == "--no-voices") {
            options.voices = false;
        } else if (arg == "--no-phrasebooks") {
            options.phrasebooks = false;
        } else if ((arg == "--jobs" || arg == "-j") && i + 1 < argc) {
            char* end = nullptr;
            long n = std::strtol(argv[++i], &end, 10);
            // A character left after the number, as in "8x", is refused. An empty text converts to
            // 0 and fails the lower bound; a number too large for long becomes the largest long
            // and fails the upper one.
            if (*end || n < 1 || n > 1024)
                return usage_error(program, usage, "--jobs needs a number from 1 to 1024");
            options.workers = static_cast<int>(n);
        } else if (arg == "--cache" && i + 1 < argc) {
            options.cache_dir = argv[++i];
        } else if (arg == "--no-cache") {
            options.cache = false;
        } else if (arg == "--quiet") {
            progress.quiet = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage_error(program, usage, "unknown option " + arg);
        } else {
            // A lone "-" also lands here and counts as a path.
            paths.push_back(arg);
        }
    }
    if (paths.size() != 2) {
        std::fputs(usage, stderr);
        return 2;
    }
    options.content_dir = paths[0];
    options.out_dir = paths[1];

    BuildReport report;
    // The callbacks hold `progress` by reference, so it has to outlive the build_set call.
    report.note = [&](const std::string& text) { show_note(progress, text); };
    report.progress = [&](int done, int total) { show_progress(progress, done, total); };
    report.language = [&](const LanguageCount& c) { show_language(progress, c); };

    BuildSummary s;
    std::string error;
    bool ok = build_set(options, report, s, error);
    // Comes before the error or the summary, so that neither is printed onto a progress line.
    clear_progress(progress);
    if (!ok) {
        print_error(program, error);
        return 1;
    }
    char times[160];
    std::snprintf(times, sizeof times, " in %.1f s: ", s.seconds);
    std::string summary =
        std::string(program) + ": " + counted(s.languages, "language", "languages") + ", " +
        counted(s.phrases, "phrase", "phrases") + ", " +
        counted(s.pictures, "picture", "pictures") + ", " + counted(s.voices, "voice", "voices") +
        ", " + counted(s.phrasebooks, "phrasebook", "phrasebooks") + times +
        std::to_string(s.made) + " made, " + std::to_string(s.cached) + " from the cache, " +
        std::to_string(s.in_place) + " in place";
    // The buffer can be used again because its first text has already been copied into `summary`.
    std::snprintf(times, sizeof times, " (pictures %.1f s, voices %.1f s, over ", s.picture_seconds,
                  s.voice_seconds);
    summary += times + counted(s.workers, "worker", "workers") + ") into " + options.out_dir;
    if (!progress.quiet) print_lines(stdout, summary);
    return 0;
}

} // namespace mklang
