#include "build_set.h"

#include "catalogue.h"
#include "fonts.h"
#include "pc/bgi/bgi.h"
#include "png_writer.h"
#include "render.h"
#include "source.h"
#include "staging.h"
#include "tiff_writer.h"
#include "voice.h"
#include "world_map.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace mklang {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool make_dir(const fs::path& dir, std::string& error) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        error = "cannot make " + dir.string() + ": " + ec.message();
        return false;
    }
    return true;
}

bool wanted(const BuildOptions& options, const std::string& code) {
    return options.only.empty() ||
           std::find(options.only.begin(), options.only.end(), code) != options.only.end();
}

bool read_sources(const BuildOptions& options, const Catalogue& catalogue,
                  std::vector<LanguageSource>& languages, std::string& error) {
    fs::path dir = fs::path(options.content_dir) / "languages";
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".txt")
            files.push_back(entry.path());
    if (ec) {
        error = "cannot list " + dir.string() + ": " + ec.message();
        return false;
    }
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
            error = file.string() + ": " + language.name + " has the code " + language.code +
                    " of " + codes[language.code] + " (the first three letters decide)";
            return false;
        }
        codes[language.code] = file.string();
        if (wanted(options, language.code)) languages.push_back(std::move(language));
    }
    if (languages.empty()) {
        error = dir.string() + ": no language source to build";
        return false;
    }
    return true;
}

bool check_fonts(const FontSet& fonts, const std::vector<LanguageSource>& languages,
                 std::string& error) {
    for (const LanguageSource& language : languages)
        for (auto [family, line] : {std::pair{&language.font, language.font_line},
                                    std::pair{&language.latin_font, language.latin_font_line}})
            if (!has_family(fonts, *family)) {
                error = error_text({language.file, line,
                                    "font family \"" + *family + "\" is not among the fonts of " +
                                        fonts.file + " (" + family_list(fonts) + ")"});
                return false;
            }
    if (!has_family(fonts, "DejaVu Sans")) {
        error = fonts.file + ": the world map needs the family \"DejaVu Sans\"";
        return false;
    }
    return true;
}

struct Context {
    const BuildOptions& options;
    const BuildReport& report;
    BuildSummary& summary;
    Renderer renderer;
    VoiceEngine voices;
    bool voices_said = false;
};

void note(Context& c, const std::string& text) {
    if (c.report.note) c.report.note(text);
}

bool build_pictures(Context& c, const LanguageSource& language, std::string& error) {
    fs::path dir = fs::path(c.options.out_dir) / language.code;
    if (!make_dir(dir, error)) return false;
    const std::size_t total = language.translations.size();
    for (std::size_t i = 0; i < total; ++i) {
        const Translation& t = language.translations[i];
        PictureText text{t.text, t.pronunciation, language.font, language.latin_font,
                         language.pango_language};
        Bitmap picture;
        std::string reason;
        if (!render_picture(c.renderer, text, picture, reason)) {
            error = error_text(
                {language.file, t.line, "phrase " + std::to_string(t.number) + ": " + reason});
            return false;
        }
        std::string name = std::to_string(t.number) + language.code;
        if (!write_file((dir / (name + ".gtd")).string(), gtd_bytes(picture), error)) return false;
        if (!c.options.png_dir.empty() &&
            !write_png(picture, (fs::path(c.options.png_dir) / (name + ".png")).string(), error))
            return false;
        ++c.summary.pictures;
        if (c.report.progress)
            c.report.progress(language.code + " pictures", static_cast<int>(i + 1),
                              static_cast<int>(total));
    }
    return true;
}

bool build_voices(Context& c, const LanguageSource& language, std::string& error) {
    fs::path dir = fs::path(c.options.out_dir) / (language.code + "Z");
    if (!make_dir(dir, error)) return false;
    const bool recordings = std::any_of(language.translations.begin(), language.translations.end(),
                                        [](const Translation& t) { return !t.recording.empty(); });
    const bool synthesis = language.voice != "none" && c.voices.ready;
    if (language.voice == "none" && !recordings) {
        note(c, language.code + " has no voice (\"voice none\"): pictures only");
    } else if (synthesis && !select_voice(c.voices, language.voice)) {
        error = error_text({language.file, language.voice_line,
                            "espeak-ng has no voice \"" + language.voice +
                                "\" (espeak-ng --voices lists them; \"voice none\" for "
                                "pictures only)"});
        return false;
    }
    const std::size_t total = language.translations.size();
    int written = 0;
    for (std::size_t i = 0; i < total; ++i) {
        const Translation& t = language.translations[i];
        std::string bytes, reason;
        if (!t.recording.empty()) {
            if (!read_file(t.recording, bytes, error)) return false;
            if (!check_recording(bytes, reason)) {
                error = error_text({language.file, t.recording_line, t.recording + " " + reason});
                return false;
            }
        } else if (synthesis) {
            std::vector<std::int16_t> samples;
            if (!synthesize(c.voices, t.speech.empty() ? t.text : t.speech, samples, reason)) {
                error = error_text(
                    {language.file, t.line, "phrase " + std::to_string(t.number) + ": " + reason});
                return false;
            }
            bytes = wave_bytes(samples, c.voices.espeak_rate);
        } else {
            continue;
        }
        std::string name = std::to_string(t.number) + language.code + voice_extension;
        if (!write_file((dir / name).string(), bytes, error)) return false;
        ++written;
        if (c.report.progress)
            c.report.progress(language.code + " voices", static_cast<int>(i + 1),
                              static_cast<int>(total));
    }
    c.summary.voices += written;
    return true;
}

} // namespace

bool build_set(const BuildOptions& options, const BuildReport& report, BuildSummary& summary,
               std::string& error) {
    const Clock::time_point start = Clock::now();
    summary = {};
    const fs::path content(options.content_dir);
    Catalogue catalogue;
    SourceError source_error;
    std::string records;
    if (!parse_catalogue((content / "english.txt").string(), catalogue, source_error) ||
        !encode_catalogue(catalogue, records, source_error)) {
        error = error_text(source_error);
        return false;
    }
    std::vector<LanguageSource> languages;
    if (!read_sources(options, catalogue, languages, error)) return false;
    LandMask mask;
    if (!parse_land_mask((content / "world-land.txt").string(), mask, source_error)) {
        error = error_text(source_error);
        return false;
    }
    FontSet fonts;
    if (!load_fonts((content / "fonts.txt").string(), fonts, source_error)) {
        error = error_text(source_error);
        free_fonts(fonts);
        return false;
    }
    // Everything is written into the staging directory, and moved into place at the end.
    Staging staging;
    BuildOptions staged = options;
    bool ok = check_fonts(fonts, languages, error) && open_staging(options.out_dir, staging, error);
    staged.out_dir = staging.dir;
    ok = ok && (options.png_dir.empty() || make_dir(options.png_dir, error)) &&
         write_file((fs::path(staged.out_dir) / "english.qry").string(), records, error) &&
         pc::bgi::write_driver_files(staged.out_dir, error);

    Context c{staged, report, summary, {}, {}};
    if (ok) open_renderer(fonts, c.renderer);
    std::string reason;
    if (ok && options.voices && !open_voices(c.voices, reason)) note(c, reason + ": pictures only");
    for (const LanguageSource& language : languages) {
        if (!ok) break;
        Clock::time_point t0 = Clock::now();
        ok = build_pictures(c, language, error);
        summary.picture_seconds += seconds_since(t0);
        t0 = Clock::now();
        ok = ok && (!options.voices || build_voices(c, language, error));
        summary.voice_seconds += seconds_since(t0);
        ++summary.languages;
    }
    if (ok) {
        Clock::time_point t0 = Clock::now();
        Bitmap map = draw_world_map(c.renderer, mask, languages);
        ok =
            write_file((fs::path(staged.out_dir) / "world1.gtd").string(), gtd_bytes(map), error) &&
            (options.png_dir.empty() ||
             write_png(map, (fs::path(options.png_dir) / "world1.png").string(), error));
        summary.picture_seconds += seconds_since(t0);
        ++summary.pictures;
    }
    ok = ok && commit_staging(staging, {".GTD", voice_extension}, error);
    if (!ok) discard_staging(staging);
    summary.phrases = static_cast<int>(catalogue.phrases.size());
    close_renderer(c.renderer);
    free_fonts(fonts);
    summary.seconds = seconds_since(start);
    return ok;
}

} // namespace mklang
