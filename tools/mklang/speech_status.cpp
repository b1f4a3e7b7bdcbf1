/*
 * Runs the speech check on a content directory and turns its results into text, either a summary
 * of every language or the listing of one. Both entry points read the sources first, open the
 * voice engine next and then hand both to check_speech; a failure at any step ends the call with
 * false.
 */
#include "tools/mklang/speech_status.h"

#include "tools/mklang/build_set.h"
#include "tools/mklang/speech_check.h"
#include "tools/mklang/workers.h"

#include <glib.h>

#include <filesystem>

namespace mklang {
namespace {

bool open_engine(VoiceEngine& engine, std::string& error) {
    std::string reason;
    if (open_voices(engine, reason)) return true;
    error = reason + ": the speech is not checked";
    return false;
}

bool names(const LanguageSource& language, const std::string& wanted) {
    const std::filesystem::path file(language.file);
    // Case is ignored for ASCII letters alone, so "GREEK.TXT" finds greek.txt, while a letter
    // outside ASCII has to match byte for byte.
    for (const std::string& name :
         {file.filename().string(), file.stem().string(), language.code, language.name})
        if (g_ascii_strcasecmp(name.c_str(), wanted.c_str()) == 0) return true;
    return false;
}

} // namespace

bool speech_status(const std::string& content_dir, std::string& report, std::string& error) {
    Sources sources;
    VoiceEngine engine;
    std::vector<LanguageSpeech> results;
    if (!read_content(content_dir, {}, sources, error) || !open_engine(engine, error) ||
        !check_speech(engine, sources.languages, default_workers(), false, results, error))
        return false;
    for (const LanguageSpeech& r : results) {
        report += "speech " + r.code + ": " + counted(r.lines, "text", "texts") + " read, " +
                  std::to_string(r.flagged) + " flagged, " + std::to_string(r.accepted) +
                  " of them accepted\n";
        for (const std::string& line : r.unused) report += line + "\n";
    }
    // The report is already complete here, so a caller that gets false because of failing speech
    // still has the summary lines to show.
    error = speech_failures(results);
    return error.empty();
}

bool speech_listing(const std::string& content_dir, const std::string& language,
                    std::string& report, std::string& error) {
    Sources sources;
    if (!read_content(content_dir, {}, sources, error)) return false;
    std::vector<LanguageSource> chosen;
    for (const LanguageSource& l : sources.languages)
        if (names(l, language)) chosen.push_back(l);
    if (chosen.empty()) {
        error = "no language \"" + language + "\" in " + content_dir +
                " (a source's file name or its code)";
        return false;
    }
    if (chosen.front().voice == "none") {
        error = chosen.front().code + " has no voice (\"voice none\")";
        return false;
    }
    // More than one source can match, since a name, a code and a file name are all compared. The
    // first in source order wins, the one whose voice was tested above, and results.front() below
    // relies on that single language.
    chosen.resize(1);
    VoiceEngine engine;
    std::vector<LanguageSpeech> results;
    if (!open_engine(engine, error) || !check_speech(engine, chosen, 1, true, results, error))
        return false;
    for (const std::string& line : results.front().listing) report += line + "\n";
    return true;
}

} // namespace mklang
