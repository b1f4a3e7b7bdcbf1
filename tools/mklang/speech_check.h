// The speech check: every text a voice is made from is read by espeak-ng with the
// language's voice, the phonemes it says are read back, and the line fails when the engine
// switches to another language's rules, reads a mark as a word (or says both forms given
// with a slash or brackets), or says other syllables than the letters spell. A source
// accepts a finding with "accept KIND REASON" in the phrase's block.
#pragma once

#include "tools/mklang/cache.h"
#include "tools/mklang/source.h"
#include "tools/mklang/speakers.h"
#include "tools/mklang/voice.h"

#include <string>
#include <vector>

namespace mklang {

struct SpeechFinding {
    std::string kind; // switch, symbol or letters
    std::string what; // what the engine did
};

struct SpeechReading {
    std::string phonemes; // as espeak-ng -x prints them
    std::string ipa;      // in IPA, phonemes separated by '|': what the checks read
    std::vector<SpeechFinding> findings;
};

// Reads `text` with the voice selected and checks what the engine says. The phonemes as
// espeak-ng -x prints them are read too when `ascii` asks or a check finds something (a
// reading of the text the more; the checks need the IPA only). `said`, when given, is the IPA
// the engine said for the text already (as synthesize hands it back), in place of a reading.
bool read_speech(VoiceEngine& engine, const std::string& text, SpeechReading& reading,
                 std::string& error, bool ascii = true, const std::string* said = nullptr);

// One language's result.
struct LanguageSpeech {
    std::string code;
    int lines = 0;                     // texts read
    int flagged = 0;                   // texts with a finding
    int accepted = 0;                  // of those, texts whose every finding the source accepts
    std::vector<std::string> failures; // "file:line: ..." a finding not accepted
    std::vector<std::string> unused;   // "file:line: ..." an accept that matched nothing
    std::vector<std::string> listing;  // "N phonemes" a phrase, when asked for
    // Of this check only, never kept in the cache: the voices the speakers made for it (their
    // keys), the time they took, and the texts the check read through the engine itself.
    std::vector<std::string> voices_made;
    double speaking_seconds = 0;
    int read_here = 0;
};

// Checks every synthesised voice of each language (a recording or "voice none" has none),
// each language in a process of its own split off from `engine` (so that reading leaves the
// engine the voices are made with as it was), `workers` at a time. With `listing` each
// result also lists the phonemes of every phrase. With a cache (and no listing) a language's
// result is kept under a key of all the check reads of it and of the engine, and read back
// instead of checking again. With speakers too (one for each of the `workers`), a text whose
// voice the cache lacks is not read: a speaker makes its voice into the cache and hands back
// the phonemes it said, so that the engine speaks each text once. False only when the check
// cannot run.
bool check_speech(VoiceEngine& engine, const std::vector<LanguageSource>& languages, int workers,
                  bool listing, std::vector<LanguageSpeech>& results, std::string& error,
                  const Cache* cache = nullptr, Speakers* speakers = nullptr);

// The failures of all languages as one message, empty when there are none.
std::string speech_failures(const std::vector<LanguageSpeech>& results);

} // namespace mklang
