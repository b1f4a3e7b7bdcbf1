/*
 * Works out what a set consists of: outputs, the files by path, and jobs, the pieces of work that
 * fill cache entries. make_plan puts in the fixed files and the map, then plan_language adds each
 * language's pictures, word files, voices and phrasebook. An output either carries its bytes or
 * words itself or points to a job by index, and made outputs with equal keys and extensions share
 * one job. Keys are built from the content that goes into an entry, so changed sources lead to new
 * keys.
 */
#include "tools/mklang/plan.h"

#include "pc/bgi/bgi.h"
#include "tools/mklang/phrasebook.h"
#include "tools/mklang/speech_text.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace mklang {
namespace {

struct Planner {
    const Inputs& inputs;
    const PlanOptions& options;
    Plan& plan;
    std::string picture_identity;
    std::map<std::string, int> job_of_key;
};

// Returns the index of the job for this entry, adding it only if no earlier one has the same key
// and extension. If phrases 3 and 9 of a language have the same text and pronunciation, the
// picture of 9 gets the index of the job made for 3. The 0 given to emplace is overwritten at once
// with the real index.
int add_job(Planner& p, Job job) {
    auto [it, fresh] = p.job_of_key.emplace(job.key + entry_extension(job.kind), 0);
    if (fresh) {
        it->second = static_cast<int>(p.plan.jobs.size());
        p.plan.jobs.push_back(std::move(job));
    } else if (job.png) {
        p.plan.jobs[static_cast<std::size_t>(it->second)].png = true;
    }
    return it->second;
}

void add_made(Planner& p, const std::string& rel, Job job, const std::string& png) {
    Output out;
    out.rel = rel;
    // The key and kind are read before the job is moved away below.
    out.key = job.key;
    out.ext = entry_extension(job.kind);
    out.png = png;
    out.job = add_job(p, std::move(job));
    p.plan.outputs.push_back(std::move(out));
}

void add_bytes(Planner& p, const std::string& rel, std::string bytes) {
    Output out;
    out.rel = rel;
    out.key = cache_key({"bytes", bytes});
    out.bytes = std::move(bytes);
    p.plan.outputs.push_back(std::move(out));
}

// The words of the picture output last added, beside it.
void add_words(Planner& p, const std::string& rel, const pc::words::Words& words) {
    Output out;
    out.rel = rel;
    // The size is read before this output is added: with 5 outputs so far, the picture is number
    // 4. So add_words must directly follow the add_made of its picture.
    out.picture = static_cast<int>(p.plan.outputs.size()) - 1;
    // The file's text but for the digest, which the picture's key stands for: a change of
    // the words or of the file's form makes the file anew.
    out.key =
        cache_key({"words", p.plan.outputs.back().key, pc::words::file_text(words, {"", 0, 0})});
    out.words = words;
    p.plan.outputs.push_back(std::move(out));
}

Job picture_job(Planner& p, int language, int phrase, PictureText text) {
    Job job;
    job.kind = JobKind::picture;
    job.language = language;
    job.phrase = phrase;
    // Whatever changes the picture has to be part of the key, or an old cache entry would be taken
    // for the new picture. The phrase number is left out, so equal pictures share an entry.
    job.key = cache_key({"picture", p.picture_identity, text.text, text.pronunciation, text.font,
                         text.latin_font, text.language});
    job.picture = std::move(text);
    job.png = p.options.png;
    return job;
}

bool plan_language(Planner& p, int index, std::vector<std::string>& notes, std::string& error) {
    const LanguageSource& language = (*p.inputs.languages)[static_cast<std::size_t>(index)];
    const std::size_t first_job = p.plan.jobs.size();
    LanguageCount count{language.code, language.name,
                        static_cast<int>(language.translations.size()), language.phrases};
    const std::string pictures = language.code, voices = language.code + "Z";
    p.plan.dirs.insert(pictures);
    const bool recordings = std::any_of(language.translations.begin(), language.translations.end(),
                                        [](const Translation& t) { return !t.recording.empty(); });
    const bool speak = p.options.voices && p.options.synthesis && language.voice != "none";
    if (p.options.voices) {
        p.plan.dirs.insert(voices);
        if (language.voice == "none" && !recordings)
            notes.push_back(language.code + " has no voice (\"voice none\"): pictures only");
    }
    std::vector<int> jobs;
    for (int n = 1; n <= language.phrases; ++n) {
        const std::string name = std::to_string(n) + language.code;
        const Translation* t = translation_of(language, n);
        PictureText text = t ? PictureText{t->text, t->pronunciation, language.font,
                                           language.latin_font, language.pango_language}
                             : missing_picture(language);
        // Built before text is moved into the picture job. A missing phrase gets the words that
        // missing_picture shows.
        const pc::words::Words words{
            text.language, text.text, text.pronunciation,
            p.inputs.catalogue->phrases[static_cast<std::size_t>(n - 1)].text};
        add_made(p, pictures + "/" + name + ".gtd", picture_job(p, index, n, std::move(text)),
                 name + ".png");
        add_words(p, pictures + "/" + name + ".wds", words);
        ++count.pictures;
        if (!p.options.voices) continue;
        const std::string voice_file = voices + "/" + name + voice_extension;
        // A recording comes before speech and is used even where synthesis is off or the voice is
        // "none"; it goes in as it is, without a job.
        if (t && !t->recording.empty()) {
            std::string bytes, reason;
            if (!read_file(t->recording, bytes, error)) return false;
            if (!check_recording(bytes, reason)) {
                error = error_text({language.file, t->recording_line, t->recording + " " + reason});
                return false;
            }
            add_bytes(p, voice_file, std::move(bytes));
            ++count.voices;
            continue;
        }
        const std::string speech = speech_of(language, t);
        if (!speak || speech.empty()) continue;
        Job job;
        job.kind = JobKind::voice;
        job.language = index;
        job.phrase = n;
        job.speech = speech;
        job.voice = language.voice;
        job.key = voice_key(language.voice, speech);
        add_made(p, voice_file, std::move(job), "");
        ++count.voices;
    }
    if (p.options.phrasebooks) {
        // Everything the phrasebook shows, and how.
        std::string all = language.name + '\0' + language.font + '\0' + language.latin_font + '\0' +
                          language.pango_language + '\0' + language.not_translated;
        // The zero byte keeps neighbouring phrases apart: "ab", "c" and "a", "bc" would otherwise
        // give the same text and the same key.
        for (const CatalogueLine& line : p.inputs.catalogue->phrases) all += '\0' + line.text;
        for (const Theme& theme : p.inputs.catalogue->themes)
            all += '\1' + std::to_string(theme.first) + theme.name;
        for (const Translation& t : language.translations)
            all += '\2' + std::to_string(t.number) + '\0' + t.text + '\0' + t.pronunciation;
        Job job;
        job.kind = JobKind::phrasebook;
        job.language = index;
        job.key = cache_key({"phrasebook", phrasebook_version, p.picture_identity, all});
        p.plan.dirs.insert("phrasebook");
        add_made(p, "phrasebook/" + language.code + ".pdf", std::move(job), "");
        ++count.phrasebooks;
    }
    // Only jobs added since first_job: one that an earlier language already asked for stays in
    // that language's list. The map's job is number 0, so the first language starts at 1.
    for (std::size_t j = first_job; j < p.plan.jobs.size(); ++j)
        jobs.push_back(static_cast<int>(j));
    p.plan.counts.push_back(count);
    p.plan.language_jobs.push_back(jobs);
    return true;
}

} // namespace

// With no wording of its own, the language gets the English note as the main text, in the Latin
// font and tagged as English; otherwise the note stands in the pronunciation's place.
PictureText missing_picture(const LanguageSource& language) {
    if (language.not_translated.empty())
        return {not_translated_text, "", language.latin_font, language.latin_font, "en"};
    return {language.not_translated, not_translated_text, language.font, language.latin_font,
            language.pango_language};
}

bool make_plan(const Inputs& inputs, const PlanOptions& options, const std::string& records,
               const std::string& land_text, Plan& plan, std::vector<std::string>& notes,
               std::string& error) {
    // Cleared first, as the stored indices count from the start of the plan's lists.
    plan = {};
    Planner p{inputs, options, plan, render_identity(*inputs.fonts), {}};
    add_bytes(p, "english.qry", records);
    for (const char* name : {"CGA.BGI", "EGAVGA.BGI", "HERC.BGI"})
        add_bytes(p, name, pc::bgi::driver_file_bytes(name));

    // The map shows every language's code at its places.
    std::string places;
    // This text serves only the map's key: moving a place or adding a language gives another key
    // and so a new map.
    for (const LanguageSource& language : *inputs.languages) {
        places += language.code;
        for (const Place& place : language.places)
            places += " " + std::to_string(place.longitude) + "," + std::to_string(place.latitude) +
                      "," + std::to_string(place.label_dx) + "," + std::to_string(place.label_dy) +
                      (place.label_given ? "" : ",free");
        places += "\n";
    }
    Job map;
    map.kind = JobKind::map;
    map.key = cache_key({"map", p.picture_identity, land_text, places});
    map.png = options.png;
    add_made(p, "world1.gtd", std::move(map), "world1.png");

    for (int i = 0; i < static_cast<int>(inputs.languages->size()); ++i)
        if (!plan_language(p, i, notes, error)) return false;
    return true;
}

} // namespace mklang
