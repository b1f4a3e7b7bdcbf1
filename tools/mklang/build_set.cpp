/*
 * Builds a language set out of a content directory. Sources, fonts and voices are read and checked
 * first, then a plan lists jobs and outputs, the jobs fill a cache, and the outputs go from there
 * into a staging directory that is committed at the end. build_set runs these steps in order, and
 * its `ok` flag makes the later ones skip after a failure. Keys tie the parts together: they find
 * the cache entries of jobs and outputs, and the manifest written last records them for the next
 * build's check of what is already in place.
 */
#include "tools/mklang/build_set.h"

#include "tools/mklang/catalogue.h"
#include "tools/mklang/fonts.h"
#include "tools/mklang/manifest.h"
#include "tools/mklang/render.h"
#include "tools/mklang/source.h"
#include "tools/mklang/speech_check.h"
#include "tools/mklang/staging.h"
#include "tools/mklang/tiff_writer.h"
#include "tools/mklang/voice.h"
#include "tools/mklang/workers.h"
#include "tools/mklang/world_map.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace mklang {
namespace {

using Clock = std::chrono::steady_clock;

// A steady clock is used, so a change of the system time during a build does not distort the
// result.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Makes missing parents as well; a directory that exists already is no error.
bool make_dir(const fs::path& dir, std::string& error) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        error = "cannot make " + dir.string() + ": " + ec.message();
        return false;
    }
    return true;
}

// An empty list means no restriction, so each code is wanted.
bool wanted(const std::vector<std::string>& only, const std::string& code) {
    return only.empty() || std::find(only.begin(), only.end(), code) != only.end();
}

// Parses each .txt file, also those that `only` leaves out, so a mistake or a repeated code in an
// unselected source still fails the build. A code in `only` that no source has goes unmentioned
// unless no language is left.
bool read_sources(const std::string& content_dir, const std::vector<std::string>& only,
                  const Catalogue& catalogue, std::vector<LanguageSource>& languages,
                  std::string& error) {
    fs::path dir = fs::path(content_dir) / "languages";
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".txt")
            files.push_back(entry.path());
    // A directory that cannot be opened gives a loop with no rounds; `ec` tells that apart from an
    // empty directory.
    if (ec) {
        error = "cannot list " + dir.string() + ": " + ec.message();
        return false;
    }
    // Directory listings come in no fixed order. Sorting fixes the order in which languages are
    // built and reported, and which of two files with the same code is named as the second.
    std::sort(files.begin(), files.end());
    std::map<std::string, std::string> codes;
    for (const fs::path& file : files) {
        LanguageSource language;
        SourceError source_error;
        if (!parse_language(file.string(), catalogue, language, source_error)) {
            error = error_text(source_error);
            return false;
        }
        if (codes.count(language.code)) {
            error = same_code(language, codes[language.code]);
            return false;
        }
        // The code is used here and by the filter before the move below, which leaves `language`
        // without dependable contents.
        codes[language.code] = file.string();
        if (wanted(only, language.code)) languages.push_back(std::move(language));
    }
    if (languages.empty()) {
        error = dir.string() + ": no language source to build";
        return false;
    }
    return true;
}

} // namespace

// Checks the main and the Latin font of each language and stops at the first missing one, pointing
// at the source line that names it. The world map's family is required even when no language asks
// for it.
bool check_fonts(const FontSet& fonts, const std::vector<LanguageSource>& languages,
                 SourceError& error) {
    for (const LanguageSource& language : languages)
        for (auto [family, line] : {std::pair{&language.font, language.font_line},
                                    std::pair{&language.latin_font, language.latin_font_line}})
            if (!has_family(fonts, *family)) {
                error = {language.file, line,
                         "font family \"" + *family + "\" is not among the fonts of " + fonts.file +
                             " (" + family_list(fonts) + ")"};
                return false;
            }
    if (!has_family(fonts, "DejaVu Sans")) {
        error = {fonts.file, 0, "the world map needs the family \"DejaVu Sans\""};
        return false;
    }
    return true;
}

// A language with the voice "none" passes without a lookup. build_set calls this only when the
// engine is ready, so a build without an engine does not fail over voice names.
bool check_voices(const VoiceEngine& voices, const std::vector<LanguageSource>& languages,
                  SourceError& error) {
    for (const LanguageSource& language : languages)
        if (language.voice != "none" && !has_voice(voices, language.voice)) {
            error = {language.file, language.voice_line,
                     "espeak-ng has no voice \"" + language.voice +
                         "\" (espeak-ng --voices lists them; \"voice none\" for pictures only)"};
            return false;
        }
    return true;
}

// `language` is the later of the two in path order, and `other_file` is the one that took the code
// first.
std::string same_code(const LanguageSource& language, const std::string& other_file) {
    return language.file + ": " + language.name + " has the code " + language.code + " of " +
           other_file + " (the first three letters decide)";
}

namespace {

bool copy_entry(const std::string& from, const fs::path& to, std::string& error) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) error = "cannot copy " + from + " to " + to.string() + ": " + ec.message();
    return !ec;
}

// Places one output into the staging directory (and its PNG copy into its directory).
bool place_output(const BuildOptions& options, const Plan& plan, const Cache& cache,
                  const Staging& staging, const Output& out, bool placed, std::string& error) {
    // The PNG copy comes before the test of `placed`, because a file the set already holds may
    // still need its copy in the PNG directory.
    if (!out.png.empty() && !options.png_dir.empty() &&
        !copy_entry(entry_path(cache, out.key, ".png"), fs::path(options.png_dir) / out.png, error))
        return false;
    if (placed) return true;
    const fs::path target = fs::path(staging.dir) / out.rel;
    // A `picture` of 0 or more is the index of another output, whose digest goes into this words
    // file. The digest is taken from the cache entry, not from the staging directory: the picture
    // may be placed later by another worker, or not staged at all because it is in place already.
    if (out.picture >= 0) {
        const Output& picture = plan.outputs[static_cast<std::size_t>(out.picture)];
        std::string bytes;
        return read_file(entry_path(cache, picture.key, picture.ext), bytes, error) &&
               write_file(target.string(),
                          pc::words::file_text(out.words, {pc::words::picture_digest(bytes),
                                                           picture_width, picture_height}),
                          error);
    }
    // Without an extension the contents are carried in the plan itself; otherwise they are a cache
    // entry.
    return out.ext.empty() ? write_file(target.string(), out.bytes, error)
                           : copy_entry(entry_path(cache, out.key, out.ext), target, error);
}

// Below this many files one process places them: splitting off workers from the build (tens
// of megabytes) costs more than the copies.
constexpr std::size_t files_for_workers = 512;

// Places every file of the plan that the set does not hold already into the staging
// directory, and the PNG copies into their directory, over `workers` processes when there
// are many.
bool stage_outputs(const BuildOptions& options, const Plan& plan, const Cache& cache,
                   const Staging& staging, BuildSummary& summary, const std::vector<char>& made_now,
                   int workers, std::string& error) {
    // This manifest is the previous build's, as build_set writes the new one only after the
    // commit.
    const Manifest manifest = read_manifest(options.out_dir);
    // Made before the work is shared out, so that files can be placed in any order.
    for (const std::string& dir : plan.dirs)
        if (!make_dir(fs::path(staging.dir) / dir, error)) return false;
    struct Placing {
        std::size_t output;
        bool placed; // in the set already: only its PNG copy is wanted
    };
    std::vector<Placing> placing;
    for (std::size_t o = 0; o < plan.outputs.size(); ++o) {
        const Output& out = plan.outputs[o];
        // An output with a job below 0 comes from no job and counts as neither made nor cached.
        // The counts are of outputs, so two outputs of one job count twice.
        const bool is_made = out.job >= 0 && made_now[static_cast<std::size_t>(out.job)];
        if (out.job >= 0) ++(is_made ? summary.made : summary.cached);
        const bool placed = in_place(manifest, options.out_dir, out.rel, out.key);
        // Adds 1 or 0. A file in place has usually been counted as cached above too, so the three
        // totals can overlap and need not add up to the number of outputs.
        summary.in_place += placed;
        if (!placed || (!out.png.empty() && !options.png_dir.empty()))
            placing.push_back({o, placed});
    }
    // Placing has a single kind and no progress callback, so these times go unread.
    double seconds[4] = {};
    return run_jobs(
        placing.size(), placing.size() < files_for_workers ? 1 : workers,
        [&](std::size_t i, std::string& place_error) {
            return place_output(options, plan, cache, staging, plan.outputs[placing[i].output],
                                placing[i].placed, place_error);
        },
        [](std::size_t) { return 0; }, nullptr, seconds, error);
}

} // namespace

// A variable that is set but empty counts as unset. With HOME=/home/u and no XDG_CACHE_HOME the
// result is /home/u/.cache/veldranik/mklang; with neither it is /tmp/.cache/veldranik/mklang.
std::string default_cache_dir() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    fs::path base =
        xdg && *xdg ? fs::path(xdg) : fs::path(home && *home ? home : "/tmp") / ".cache";
    return (base / "veldranik" / "mklang").string();
}

// The catalogue has to come first, since the language sources are parsed against it.
bool read_content(const std::string& content_dir, const std::vector<std::string>& only,
                  Sources& sources, std::string& error) {
    SourceError source_error;
    if (!parse_catalogue((fs::path(content_dir) / "english.txt").string(), sources.catalogue,
                         source_error)) {
        error = error_text(source_error);
        return false;
    }
    return read_sources(content_dir, only, sources.catalogue, sources.languages, error);
}

// Failures before the staging directory is opened may return at once. After that there is no
// return until the end, so that the one place that discards staging is reached; a new step there
// should clear `ok` instead of returning.
bool build_set(const BuildOptions& options, const BuildReport& report, BuildSummary& summary,
               std::string& error) {
    const Clock::time_point start = Clock::now();
    summary = {};
    const fs::path content(options.content_dir);
    Sources sources;
    SourceError source_error;
    std::string records, land_text;
    if (!parse_catalogue((content / "english.txt").string(), sources.catalogue, source_error) ||
        !encode_catalogue(sources.catalogue, records, source_error)) {
        error = error_text(source_error);
        return false;
    }
    if (!read_sources(options.content_dir, options.only, sources.catalogue, sources.languages,
                      error))
        return false;
    const std::string land_file = (content / "world-land.txt").string();
    LandMask mask;
    if (!parse_land_mask(land_file, mask, source_error) ||
        !read_file_text(land_file, land_text, source_error)) {
        error = error_text(source_error);
        return false;
    }
    // espeak-ng starts here, before the fonts, Pango and the plan are loaded, and the
    // speakers split off from this small process: a voice is then spoken in a fork of a few
    // megabytes, not of a worker that has drawn pictures.
    const int workers = std::max(1, options.workers > 0 ? options.workers : default_workers());
    VoiceEngine voices;
    std::string voice_reason;
    // An engine that does not open is no error. Its reason is kept and noted after the font check,
    // and the build goes on with pictures only.
    const bool voices_opened = options.voices && open_voices(voices, voice_reason);
    Speakers speakers;
    std::string unstarted; // without speakers the workers speak, as they did before
    if (voices_opened) start_speakers(voices, workers, speakers, unstarted);

    FontSet fonts;
    if (!load_fonts((content / "fonts.txt").string(), fonts, source_error)) {
        error = error_text(source_error);
        // This return skips the release at the end of the function, so the fonts are freed here.
        free_fonts(fonts);
        return false;
    }
    auto note = [&](const std::string& text) {
        if (report.note) report.note(text);
    };
    // The front end's list pages begin at phrases 1, 16, 31, ...: a theme that begins
    // elsewhere shares a page with the one before it.
    for (const Theme& theme : sources.catalogue.themes)
        if ((theme.first - 1) % 15 != 0)
            note(error_text({sources.catalogue.file, theme.line,
                             "the theme \"" + theme.name + "\" begins at phrase " +
                                 std::to_string(theme.first) +
                                 ", not at the top of a list page (1, 16, 31, ...)"}));
    bool ok = check_fonts(fonts, sources.languages, source_error);
    if (!ok) error = error_text(source_error);

    // The workers (and the speakers) all speak with the engine started above.
    if (ok && options.voices && !voices_opened) note(voice_reason + ": pictures only");
    if (ok && voices.ready && !check_voices(voices, sources.languages, source_error)) {
        error = error_text(source_error);
        ok = false;
    }
    // Every text a voice is made from is read back before anything is made: a line the
    // engine does not say as written fails the build unless its source accepts it. A voice
    // the cache lacks is made here, by the speakers, and its phonemes read from that
    // utterance: each text is spoken once.
    std::set<std::string> spoken_in_check;
    // Speaking done during the check is added to the voice time of the summary, because voices
    // made there are not made again by the jobs.
    double check_speaking = 0;
    if (ok && voices.ready) {
        std::vector<LanguageSpeech> speech;
        const int checkers = options.workers > 0 ? options.workers : default_workers();
        // The results are kept in the build's cache, so that a build of unchanged sources
        // reads them back instead of speaking every text again; a cache that does not open
        // here only means checking again.
        Cache check_cache;
        std::string unopened;
        // Stays empty when the cache is turned off, and the check then runs without one.
        const std::string check_dir = !options.cache              ? std::string()
                                      : options.cache_dir.empty() ? default_cache_dir()
                                                                  : options.cache_dir;
        // The reason for a failure is not reported here: the same directory is opened again below,
        // where a failure is either noted or ends the build.
        const bool cached = !check_dir.empty() && open_cache(check_dir, check_cache, unopened);
        ok = check_speech(voices, sources.languages, checkers, false, speech, error,
                          cached ? &check_cache : nullptr, &speakers);
        for (const LanguageSpeech& r : speech) {
            for (const std::string& line : r.unused) note(line);
            // Lets the job loop below tell voices made moments ago from those an earlier build
            // left in the cache, which are counted differently.
            spoken_in_check.insert(r.voices_made.begin(), r.voices_made.end());
            check_speaking += r.speaking_seconds;
        }
        // An empty text means that no line failed. It is asked for only while `ok` holds, so that
        // it cannot replace the error from check_speech.
        if (ok) error = speech_failures(speech);
        ok = ok && error.empty();
    }

    // Holds pointers to locals of this function. The languages must not be added to or moved from
    // here on, as the jobs read them through these pointers.
    Inputs inputs{&sources.catalogue, &sources.languages, &mask, &fonts};
    PlanOptions plan_options{options.voices, voices.ready, !options.png_dir.empty(),
                             options.phrasebooks};
    Plan plan;
    std::vector<std::string> notes;
    ok = ok && make_plan(inputs, plan_options, records, land_text, plan, notes, error);
    // Notes are passed on even when the plan failed, as they may help to explain why.
    for (const std::string& text : notes) note(text);

    // The cache, and the jobs whose entries it lacks.
    Cache cache;
    Staging staging;
    bool staging_open = false;
    if (ok) ok = open_staging(options.out_dir, staging, error);
    // Kept apart from `ok`, which a later step may clear while the staging directory still has to
    // be discarded.
    staging_open = ok;
    // With the cache off, the entries go to a directory inside staging. A directory named in the
    // options is used as given, and an empty name selects the default one below.
    std::string cache_dir = options.cache ? options.cache_dir : staging.dir + "/.cache";
    if (ok && cache_dir.empty()) {
        cache_dir = default_cache_dir();
        std::string why;
        // A trial of the default directory only: if it fails, the build falls back to staging. A
        // directory the user named gets no such fallback, and failing to open it below ends the
        // build.
        if (!open_cache(cache_dir, cache, why)) {
            note(why + ": building without the cache");
            cache_dir = staging.dir + "/.cache";
        }
    }
    // Comparing paths covers both ways of getting here, the cache turned off and the fallback.
    const bool throwaway_cache = cache_dir == staging.dir + "/.cache";
    ok = ok && open_cache(cache_dir, cache, error);
    ok = ok && (options.png_dir.empty() || make_dir(options.png_dir, error));
    std::vector<std::size_t> todo;
    // `made_now` marks the jobs this build makes rather than finds in the cache, and `done_now`
    // those of them that are finished. Both are indexed by the job's place in the plan.
    std::vector<char> made_now(plan.jobs.size(), 0);
    std::vector<char> done_now(plan.jobs.size(), 0);
    for (std::size_t j = 0; ok && j < plan.jobs.size(); ++j) {
        const Job& job = plan.jobs[j];
        // A voice the check had made is made by this build, and done.
        if (job.kind == JobKind::voice && spoken_in_check.count(job.key) &&
            has_entry(cache, job.key, ".wav")) {
            // Marked as made so that the summary does not count it as cached, and as done so that
            // its language does not wait for a job that will not run.
            made_now[j] = done_now[j] = 1;
            continue;
        }
        // A job that also gives a PNG runs again when either of its two entries is missing, so a
        // picture cached without its PNG is drawn once more.
        if (!has_entry(cache, job.key, entry_extension(job.kind)) ||
            (job.png && !has_entry(cache, job.key, ".png"))) {
            todo.push_back(j);
            made_now[j] = 1;
        }
    }

    // A language is reported once all its jobs are done, in source order.
    std::size_t reported = 0;
    // Jobs found in the cache count as done. If the second language finishes before the first,
    // neither is reported until the first is complete, and then both follow in one call.
    // `reported` keeps its value between calls, so no language is reported twice.
    auto report_languages = [&](const std::vector<char>& done) {
        while (reported < plan.counts.size()) {
            bool all = true;
            for (int j : plan.language_jobs[reported])
                all = all &&
                      (!made_now[static_cast<std::size_t>(j)] || done[static_cast<std::size_t>(j)]);
            if (!all) break;
            if (report.language) report.language(plan.counts[reported]);
            ++reported;
        }
    };
    summary.workers = workers;
    if (ok) {
        Workshop shop;
        shop.voices = &voices;
        shop.speakers = &speakers;
        double seconds[4] = {};
        ok = run_jobs(
            todo.size(), summary.workers,
            [&](std::size_t i, std::string& job_error) {
                return run_job(shop, inputs, cache, plan.jobs[todo[i]], job_error);
            },
            [&](std::size_t i) { return static_cast<int>(plan.jobs[todo[i]].kind); },
            [&](const JobsDone& done) {
                // The flags are copied over on each call; setting one again changes nothing.
                for (std::size_t i = 0; i < done.done.size(); ++i)
                    if (done.done[i]) done_now[todo[i]] = 1;
                if (report.progress) report.progress(done.count, static_cast<int>(todo.size()));
                report_languages(done_now);
            },
            seconds, error);
        close_workshop(shop);
        // No later step speaks, so the speakers can end before the files are placed.
        stop_speakers(speakers);
        // Maps and phrasebooks count as picture time. The sums are of time spent in jobs, so with
        // several workers they can exceed the build's elapsed time.
        summary.picture_seconds = seconds[static_cast<int>(JobKind::picture)] +
                                  seconds[static_cast<int>(JobKind::map)] +
                                  seconds[static_cast<int>(JobKind::phrasebook)];
        summary.voice_seconds = seconds[static_cast<int>(JobKind::voice)] + check_speaking;
    }

    // Names all outputs of the plan, not just the staged ones, so that commit_staging also learns
    // of the files that were left in place.
    std::set<std::string> expected;
    for (const Output& out : plan.outputs) expected.insert(out.rel);
    ok = ok && stage_outputs(options, plan, cache, staging, summary, made_now, workers, error);
    // The order matters: placing the outputs reads from this cache, and the commit should not find
    // it among the staged files.
    if (ok && throwaway_cache) fs::remove_all(cache_dir);
    ok = ok &&
         commit_staging(staging, {".GTD", ".WDS", voice_extension}, plan.dirs, expected, error);
    // The manifest is written only after the commit, so that it does not list files that never
    // reached the set. If writing it fails, the build fails, but the staging directory has been
    // committed and is not discarded.
    if (ok) {
        std::vector<std::pair<std::string, std::string>> placed;
        for (const Output& out : plan.outputs) placed.emplace_back(out.rel, out.key);
        ok = write_manifest(options.out_dir, placed, error);
    } else if (staging_open) {
        discard_staging(staging);
    }
    // These totals come from the plan, so they also include what was cached or in place.
    for (const LanguageCount& count : plan.counts) {
        ++summary.languages;
        summary.pictures += count.pictures;
        summary.voices += count.voices;
        summary.phrasebooks += count.phrasebooks;
    }
    ++summary.pictures; // the map
    summary.phrases = static_cast<int>(sources.catalogue.phrases.size());
    free_fonts(fonts);
    summary.seconds = seconds_since(start);
    return ok;
}

} // namespace mklang
