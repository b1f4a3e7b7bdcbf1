/*
 * Reads each language's texts with the speech engine, compares the phonemes with what the writing
 * calls for, and reports the lines that differ and are not accepted. check_speech looks for a
 * stored result first, then splits off one process per remaining language, so selecting a voice
 * there leaves the parent's engine as it was. In the child, check_language selects the voice
 * before anything is read and passes each text through read_speech, which gathers findings on
 * switches, symbols and letters. The outcome goes back through a pipe as lettered lines, which the
 * parent parses once the pipe has ended, and stores again in nearly the same form.
 */
#include "tools/mklang/speech_check.h"

#include "tools/mklang/speech_text.h"

#include "pc/host/descriptor.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mklang {
namespace {

// Runs of blanks give no empty pieces: "a  b " yields "a" and "b". The last piece ends at the end
// of the text, and stepping one past it ends the loop.
std::vector<std::string> split_blanks(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t blank = text.find(' ', from);
        if (blank == std::string::npos) blank = text.size();
        if (blank > from) out.push_back(text.substr(from, blank - from));
        from = blank + 1;
    }
    return out;
}

// A word of the engine's output that is a sound, not a pause ("_:") or a lone marker.
bool is_sounded(const std::string& word) {
    // What is left of the word once markers and bracketed language names are taken out; one
    // character left makes it a sound. "(en)" alone leaves nothing, "(en)a" leaves "a". A bracket
    // that is not closed is kept as a character.
    std::string bare;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (word[i] == '(') { // "(en)": a switch of rules
            std::size_t close = word.find(')', i);
            if (close != std::string::npos) {
                i = close;
                continue;
            }
        }
        if (!std::strchr("|_:',", word[i])) bare += word[i];
    }
    return !bare.empty();
}

// The word counts compared in check_symbols and check_letters come from here, so pauses and lone
// switch markers do not upset them.
std::vector<std::string> sounded_words(const std::string& phonemes) {
    std::vector<std::string> out;
    for (const std::string& word : split_blanks(phonemes))
        if (is_sounded(word)) out.push_back(word);
    return out;
}

// IPA phonemes without their separators, for a reader.
std::string joined(const std::string& ipa) {
    std::string out;
    for (char c : ipa)
        if (c != '|') out += c;
    return out;
}

// "(en)slˈaʃ(el)": what the engine said under another language's rules, and whose.
void check_switches(SpeechReading& reading) {
    // The separators go first, since they could stand inside a bracketed name or between the
    // sounds quoted in the message.
    const std::string p = joined(reading.ipa);
    std::size_t open = p.find('(');
    while (open != std::string::npos) {
        const std::size_t close = p.find(')', open);
        if (close == std::string::npos) break;
        const std::string language = p.substr(open + 1, close - open - 1);
        // Brackets are taken in pairs, one that leaves the language's rules and one that returns.
        // In "(en)slˈaʃ(el)" the first names en, the second ends the quoted sounds, and the search
        // goes on after it. With no second bracket the switch lasts to the end of the text.
        std::size_t back = p.find('(', close);
        const std::string said =
            p.substr(close + 1, back == std::string::npos ? std::string::npos : back - close - 1);
        reading.findings.push_back(
            {"switch", "switches to the " + language + " rules for \"" + said + "\""});
        if (back == std::string::npos) break;
        const std::size_t back_close = p.find(')', back);
        open = back_close == std::string::npos ? back_close : p.find('(', back_close);
    }
}

// A mark the engine reads aloud adds a word: the text with its marks blanked says fewer.
bool check_symbols(VoiceEngine& engine, const std::string& text, SpeechReading& reading,
                   std::string& error) {
    // blanked is the text to read a second time; alternatives and others hold the distinct marks
    // found, each once, for the messages.
    std::string blanked, alternatives, others;
    for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
        // Phoneme input in [[ ]] is the engine's own notation, marks and all.
        if (!std::strncmp(p, "[[", 2)) {
            const char* end = std::strstr(p + 2, "]]");
            if (end) {
                blanked.append(p, static_cast<std::size_t>(end + 2 - p));
                // end is at the first closing bracket, so this puts p on the second one and the
                // loop's step moves just past the pair.
                p = end + 1;
                continue;
            }
        }
        const auto c = static_cast<char32_t>(g_utf8_get_char(p));
        const std::string bytes(p, static_cast<std::size_t>(g_utf8_next_char(p) - p));
        if (is_alternative_mark(c)) {
            // An alternative mark is noted here but still copied into blanked below, so that it is
            // the same in both readings and cannot count as a mark read aloud. Clause marks are
            // copied as well.
            if (alternatives.find(bytes) == std::string::npos) alternatives += bytes;
        } else if (g_unichar_ispunct(c) && !is_clause_mark(c)) {
            if (others.find(bytes) == std::string::npos) others += bytes;
            // A blank rather than nothing, so that the letters on both sides of the mark do not
            // run together into one word.
            blanked += ' ';
            continue;
        }
        blanked += bytes;
    }
    if (!alternatives.empty())
        reading.findings.push_back(
            {"symbol", "is given two forms with \"" + alternatives + "\" and says both"});
    // With no mark blanked the second reading would be of the same text, so it is spared.
    if (others.empty()) return true;
    std::string without;
    if (!trace_phonemes(engine, blanked, true, without, error)) return false;
    const std::size_t with = sounded_words(reading.ipa).size();
    const std::size_t fewer = sounded_words(without).size();
    // Three sounded words with the marks and two without give "1 more". The vowel comparison is
    // then skipped, as the added word would bring its own vowels and be reported twice.
    if (with > fewer) {
        reading.findings.push_back({"symbol", "reads \"" + others + "\" as a word (" +
                                                  std::to_string(with - fewer) + " more than \"" +
                                                  joined(without) + "\")"});
        return true;
    }
    // Or as a sound inside a word: a hyphen said as a vowel ("alag-alag" as alagəalag).
    int vowels_with = 0, vowels_without = 0;
    // Vowels are summed over the whole text, not word by word, because blanking a mark inside a
    // word can split it: the two readings may have different words but should have equal sums.
    for (const std::string& word : sounded_words(reading.ipa))
        vowels_with += said_vowels(word, false);
    for (const std::string& word : sounded_words(without))
        vowels_without += said_vowels(word, false);
    if (vowels_with > vowels_without)
        reading.findings.push_back({"symbol", "says \"" + others + "\" as a vowel (" +
                                                  std::to_string(vowels_with - vowels_without) +
                                                  " more than \"" + joined(without) + "\")"});
    return true;
}

// Compares what each word spells with what is said for it: the consonants w and y, the doubled
// consonants, and the vowels or syllables. False means that the engine failed; a mismatch is a
// finding and returns true.
bool check_letters(VoiceEngine& engine, const std::string& text, const std::string& ipa,
                   SpeechReading& reading, std::string& error) {
    // words and spelled run in step: entry i of one belongs to entry i of the other.
    std::vector<std::string> words;
    std::vector<SpelledVowels> spelled;
    bool any = false;
    for (const std::string& word : speech_words(text)) {
        // A piece without a letter or digit, such as a lone dash, is left out, since counting it
        // would spoil the match with the sounded words. Phoneme input in [[ ]] counts as a word
        // whatever it holds.
        bool letters = false;
        for (const char* p = word.c_str(); *p; p = g_utf8_next_char(p))
            letters = letters || g_unichar_isalnum(g_utf8_get_char(p));
        if (word.find("[[") != std::string::npos) letters = true;
        if (!letters) continue;
        words.push_back(word);
        spelled.push_back(spelled_vowels(word));
        // A negative count means there is no spelling to compare with. When no word has one, the
        // text passes without further reading.
        any = any || spelled.back().count >= 0;
    }
    if (!any) return true;
    // Word by word as said in the phrase, when the engine's words match the text's; else
    // each word read on its own.
    std::vector<std::string> said = sounded_words(ipa);
    // Only the numbers of words are compared. With four words in the text and three sounded,
    // because the engine joined two, position i would no longer name the same word in both lists.
    const bool aligned = said.size() == words.size();
    for (std::size_t i = 0; i < words.size(); ++i) {
        const SpelledVowels& s = spelled[i];
        if (s.count < 0) continue;
        std::string word_ipa;
        if (aligned) {
            word_ipa = said[i];
        } else {
            // This costs one more engine reading per word, made only for words that have a count
            // to compare.
            if (!trace_phonemes(engine, words[i], true, word_ipa, error)) return false;
        }
        const int vowels = said_vowels(word_ipa, s.morae);
        const int glides = said_glides(word_ipa);
        // Fewer than spelled is a finding, more is not; the same holds for the doubled consonants
        // below.
        if (glides < s.glides)
            reading.findings.push_back({"letters", "says " + std::to_string(glides) + " of the " +
                                                       std::to_string(s.glides) +
                                                       " consonants w and y of \"" + words[i] +
                                                       "\" (" + word_ipa + ")"});
        const int doubled = said_doubled(word_ipa);
        if (doubled < s.doubled)
            reading.findings.push_back(
                {"letters", "says " + std::to_string(doubled) + " doubled consonants for the " +
                                std::to_string(s.doubled) + " shaddas of \"" + words[i] + "\" (" +
                                word_ipa + ")"});
        // An exact spelling fails both ways, another one only when vowels are missing: 4 said for
        // 3 spelled is a finding if exact and passes if not.
        if (s.exact ? vowels != s.count : vowels < s.count)
            reading.findings.push_back(
                {"letters", "says " + std::to_string(vowels) + " for the " +
                                std::to_string(s.count) +
                                (s.exact ? " syllables of \"" : " vowels of \"") + words[i] +
                                "\" (" + word_ipa + ")"});
    }
    return true;
}

} // namespace

bool read_speech(VoiceEngine& engine, const std::string& text, SpeechReading& reading,
                 std::string& error, bool ascii, const std::string* said) {
    // Everything from an earlier reading is dropped first, so said must not point into reading
    // itself.
    reading = {};
    if (said)
        reading.ipa = *said;
    else if (!trace_phonemes(engine, text, true, reading.ipa, error))
        return false;
    check_switches(reading);
    if (!check_symbols(engine, text, reading, error) ||
        !check_letters(engine, text, reading.ipa, reading, error))
        return false;
    // Without ascii and without findings the result is true at once and phonemes stays empty.
    // Otherwise the text is read once more in the other notation, and a failure of that reading
    // fails the whole call.
    return !(ascii || !reading.findings.empty()) ||
           trace_phonemes(engine, text, false, reading.phonemes, error);
}

namespace {

// A phrase without a translation has no block to hold an accept, so its findings are never
// accepted.
bool accepts(const Translation* t, const std::string& kind) {
    return t && std::any_of(t->accepted.begin(), t->accepted.end(),
                            [&](const SpeechAcceptance& a) { return a.kind == kind; });
}

// The message points at the line of the accept itself, not at that of its phrase.
std::string unused_accept(const LanguageSource& language, const SpeechAcceptance& a,
                          const std::string& why) {
    return error_text({language.file, a.line, "accept " + a.kind + ": " + why});
}

// Where a language's check has the voices it lacks made: speaker `which`, into `cache`.
struct CheckVoices {
    // Dereferenced without a test once speakers is set, so the two are given together or not at
    // all.
    const Cache* cache = nullptr;
    Speakers* speakers = nullptr;
    int which = 0;
};

using Clock = std::chrono::steady_clock;

// The phonemes of `text` from the utterance that makes its voice, when the cache lacks the
// voice and a speaker makes it; false when the check is to read the text itself.
bool said_by_speaker(CheckVoices& voices, const LanguageSource& language, const std::string& text,
                     LanguageSpeech& out, std::string& ipa) {
    if (!voices.speakers) return false;
    const std::string key = voice_key(language.voice, text);
    // A voice already in the cache gives no phonemes back, so the text has to be read by the
    // check's own engine.
    if (has_entry(*voices.cache, key, ".wav")) return false;
    // The time measured includes waiting for the speaker's answer, and is added whether or not a
    // voice was made.
    const Clock::time_point start = Clock::now();
    std::string reason;
    const Spoken spoken = speak_by(*voices.speakers, voices.which, language.voice, text,
                                   *voices.cache, key, reason, &ipa);
    out.speaking_seconds += std::chrono::duration<double>(Clock::now() - start).count();
    // A voice made without phonemes is still listed as made, but the result below is false, so
    // that its text is read here after all.
    if (spoken == Spoken::made || spoken == Spoken::said) out.voices_made.push_back(key);
    // What went wrong is the build's to say when it makes the voice; the check reads on.
    if (spoken == Spoken::lost) voices.speakers = nullptr;
    return spoken == Spoken::said;
}

// One language, in the process it runs in; false with an error when the engine fails.
bool check_language(VoiceEngine& engine, const LanguageSource& language, bool listing,
                    CheckVoices voices, LanguageSpeech& out, std::string& error) {
    out.code = language.code;
    // The readings below use whatever voice is selected, so this comes before the first of them.
    if (!select_voice(engine, language.voice)) {
        error = error_text({language.file, language.voice_line,
                            "espeak-ng has no voice \"" + language.voice + "\""});
        return false;
    }
    bool missing_read = false; // the words for a missing phrase, read at the first one
    for (int n = 1; n <= language.phrases; ++n) {
        const Translation* t = translation_of(language, n);
        const std::string number = std::to_string(n);
        // A recording is played in place of a voice, so there is nothing to read, and an accept in
        // its block can match nothing.
        if (t && !t->recording.empty()) {
            if (listing) out.listing.push_back(number + " (recorded)");
            for (const SpeechAcceptance& a : t->accepted)
                out.unused.push_back(unused_accept(language, a, "the phrase is recorded"));
            continue;
        }
        const std::string text = speech_of(language, t);
        if (text.empty()) {
            if (listing) out.listing.push_back(number + " (no voice)");
            continue;
        }
        // Phrases without a translation share one text, so the first stands for them all. A
        // listing still reads it each time to give every phrase its line.
        if (!t && missing_read && !listing) continue;
        SpeechReading reading;
        const int line = t ? t->line : language.not_translated_line;
        std::string said;
        // A listing needs the phonemes in the other notation too, so it does not use speakers.
        const bool given = !listing && said_by_speaker(voices, language, text, out, said);
        out.read_here += !given;
        if (!read_speech(engine, text, reading, error, listing, given ? &said : nullptr)) {
            error = error_text({language.file, line, "phrase " + number + ": " + error});
            return false;
        }
        if (listing) out.listing.push_back(number + " " + reading.phonemes);
        // A repeated untranslated phrase has been listed by now; stopping here keeps it out of the
        // counts and its failures from being reported again.
        if (!t && missing_read) continue;
        missing_read = missing_read || !t;
        ++out.lines;
        if (t)
            for (const SpeechAcceptance& a : t->accepted)
                if (std::none_of(reading.findings.begin(), reading.findings.end(),
                                 [&](const SpeechFinding& f) { return f.kind == a.kind; }))
                    out.unused.push_back(
                        unused_accept(language, a, "the engine does nothing of this kind here"));
        if (reading.findings.empty()) continue;
        ++out.flagged;
        // Stays true only if the source accepts each finding. With a switch and a letters finding
        // and an accept for the switch alone, the text is flagged, one failure is added and
        // accepted does not grow.
        bool all = true;
        const std::string phrase = t ? "phrase " + number : "not-translated";
        for (const SpeechFinding& f : reading.findings) {
            if (accepts(t, f.kind)) continue;
            all = false;
            out.failures.push_back(error_text(
                {language.file, line,
                 language.code + " " + phrase + ": the engine " + f.what + "; text \"" + text +
                     "\", engine said \"" + reading.phonemes +
                     "\" (fix the speak line, or keep it with \"accept " + f.kind + " REASON\")"}));
        }
        out.accepted += all;
    }
    return true;
}

// The result travels from the child as lines: a letter, a blank, the text. The cache keeps
// the same lines but for those of this check only (made).
std::string serialise(const LanguageSpeech& r) {
    // The counts always come, even as "C 0 0 0", because deserialise takes their absence as a sign
    // that the check did not finish.
    std::string out = "C " + std::to_string(r.lines) + " " + std::to_string(r.flagged) + " " +
                      std::to_string(r.accepted) + "\n";
    for (auto [letter, list] :
         {std::pair{'F', &r.failures}, std::pair{'U', &r.unused}, std::pair{'L', &r.listing}})
        for (const std::string& line : *list) {
            std::string one = line;
            // A line break inside a message would begin a new record for the reader, so it becomes
            // a blank.
            std::replace(one.begin(), one.end(), '\n', ' ');
            out += std::string(1, letter) + " " + one + "\n";
        }
    return out;
}

// Serves both the pipe and the cache. It adds to the lists of r and does not set its code, so the
// caller passes a result with empty lists and the code filled in for the messages.
bool deserialise(const std::string& text, LanguageSpeech& r, std::string& error) {
    std::size_t from = 0;
    bool counted = false;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(from, end - from);
        from = end + 1;
        // A letter and a blank at least, which keeps the cut below within the line.
        if (line.size() < 2) continue;
        const std::string rest = line.substr(2);
        switch (line[0]) {
        case 'C':
            // "C 12 3 2" is 12 texts read, 3 flagged and 2 of those accepted. Fewer than three
            // numbers count as no result.
            counted = std::sscanf(rest.c_str(), "%d %d %d", &r.lines, &r.flagged, &r.accepted) == 3;
            break;
        case 'F': r.failures.push_back(rest); break;
        case 'U': r.unused.push_back(rest); break;
        case 'L': r.listing.push_back(rest); break;
        case 'M': r.voices_made.push_back(rest); break;
        case 'T': std::sscanf(rest.c_str(), "%lf %d", &r.speaking_seconds, &r.read_here); break;
        // An error ends the reading at once and is what the caller reports.
        case 'E': error = rest; return false;
        default: break;
        }
    }
    if (!counted && error.empty()) error = "the speech check of " + r.code + " stopped";
    return counted;
}

// A running check and the reading end of its pipe; a pid of -1 marks one that did not start or has
// been collected.
struct Child {
    pid_t pid = -1;
    int fd = -1;
};

// Kept apart from serialise so that the cache entry can be written without these lines: a result
// read back later made no voices and took no time.
std::string made(const LanguageSpeech& r) {
    std::string out;
    for (const std::string& key : r.voices_made) out += "M " + key + "\n";
    char times[64];
    std::snprintf(times, sizeof times, "T %.6f %d\n", r.speaking_seconds, r.read_here);
    return out + times;
}

Child start_check(VoiceEngine& engine, const LanguageSource& language, bool listing,
                  CheckVoices voices) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    // Output still buffered would be copied into the child and could be written twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        LanguageSpeech result;
        std::string error;
        std::string text = check_language(engine, language, listing, voices, result, error)
                               ? serialise(result) + made(result)
                               : "E " + error + "\n";
        // _exit skips the exit handlers and destructors copied from the parent, which are the
        // parent's to run. An engine error written as an E line still exits with 0; 1 means that
        // the text could not be written whole.
        _exit(pc::write_all(fds[1], text) ? 0 : 1);
    }
    // The parent has to give up its writing end, or the pipe would never come to its end. Doing it
    // before the next fork also keeps later children from holding it open.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return {};
    }
    return {pid, fds[0]};
}

// The result of a child whose output has come to its end.
bool finish_check(const Child& child, const std::string& text, LanguageSpeech& result,
                  std::string& error) {
    close(child.fd);
    int status = 0;
    // A signal may interrupt the wait, and the child must still be collected or it would stay as a
    // zombie.
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The text is looked at before the exit status, because an error sent by the child says more
    // than the status can.
    if (!deserialise(text, result, error)) return false;
    // Counts that parse do not prove the rest arrived, since they come first; a child that was
    // killed or could not write everything is refused here.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "the speech check of " + result.code + " stopped";
        return false;
    }
    return true;
}

// Raise it whenever a check changes what it finds in the same text: the cached results of
// the older checks are then no longer read.
constexpr const char* speech_check_version = "speech check 1";

// The key of a language's result: everything check_language reads of the source (the file
// and line each message names, the texts it reads, the accepts and recordings) and the
// engine's identity.
std::string check_key(const LanguageSource& language) {
    std::string read = language.file + "\n" + language.code + "\n" + language.voice + "\n" +
                       std::to_string(language.not_translated_line) + "\n";
    for (int n = 1; n <= language.phrases; ++n) {
        const Translation* t = translation_of(language, n);
        read += std::to_string(n) + (t ? " " + std::to_string(t->line) : " -");
        if (t && !t->recording.empty()) read += " recorded";
        if (t)
            for (const SpeechAcceptance& a : t->accepted)
                read += " accept " + a.kind + " " + std::to_string(a.line);
        read += "\n" + speech_of(language, t) + "\n";
    }
    return cache_key({"speech", speech_check_version, voice_identity(), read});
}

bool cached_result(const Cache& cache, const std::string& key, LanguageSpeech& result) {
    if (!has_entry(cache, key, ".chk")) return false;
    std::ifstream in(entry_path(cache, key, ".chk"), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Parsed into a result of its own, so that a damaged entry leaves the caller's untouched. The
    // check then runs as if there were no entry, and adds to lists that are still empty.
    LanguageSpeech read;
    read.code = result.code;
    std::string error;
    // A file that could not be opened leaves the stream failed but not at its end.
    if (!in.good() && !in.eof()) return false;
    if (!deserialise(text, read, error)) return false;
    result = std::move(read);
    return true;
}

} // namespace

bool check_speech(VoiceEngine& engine, const std::vector<LanguageSource>& languages, int workers,
                  bool listing, std::vector<LanguageSpeech>& results, std::string& error,
                  const Cache* cache, Speakers* speakers) {
    results.clear();
    // These point into languages, which has to stay unchanged during the call. Position i here, in
    // keys and in results is the same language.
    std::vector<const LanguageSource*> spoken;
    for (const LanguageSource& language : languages)
        if (language.voice != "none") spoken.push_back(&language);
    results.resize(spoken.size());
    // Stored results are made without a listing, so a listing neither reads nor writes them.
    // Clearing the cache also keeps the speakers out of use below.
    if (listing) cache = nullptr;
    // The languages whose result is not in the cache, and their keys.
    std::vector<std::size_t> todo;
    std::vector<std::string> keys(spoken.size());
    for (std::size_t i = 0; i < spoken.size(); ++i) {
        // Set before any check, since both the parsing and the failure messages take the code from
        // the result.
        results[i].code = spoken[i]->code;
        if (cache) keys[i] = check_key(*spoken[i]);
        if (!cache || !cached_result(*cache, keys[i], results[i])) todo.push_back(i);
    }
    // `workers` checks at a time, each with the speaker of its slot to itself; a slot takes
    // the next language as soon as its check ends.
    struct Slot {
        Child child;
        std::size_t task = 0; // into todo
        std::string text;
    };
    // At least one slot, or nothing would ever start when workers is zero or negative.
    std::vector<Slot> slots(static_cast<std::size_t>(std::max(1, workers)));
    std::vector<std::string> why(todo.size());
    std::size_t next = 0, running = 0;
    // Gives slot k the next language. One that cannot be started has its reason recorded and the
    // next is tried, until a child runs or none are left, in which case the slot stays idle.
    auto start = [&](std::size_t k) {
        while (next < todo.size()) {
            CheckVoices voices;
            // A slot beyond the number of speakers gets none, and its check reads all its texts
            // itself.
            if (cache && speakers && k < speakers->list.size())
                voices = {cache, speakers, static_cast<int>(k)};
            slots[k] = {start_check(engine, *spoken[todo[next]], listing, voices), next, ""};
            ++next;
            if (slots[k].child.pid >= 0) {
                ++running;
                return;
            }
            why[slots[k].task] =
                std::string("cannot start the speech check: ") + std::strerror(errno);
        }
    };
    for (std::size_t k = 0; k < slots.size(); ++k) start(k);
    char buffer[65536];
    // While a check runs there is at least one pipe to wait on, so the endless poll below has
    // something that can wake it.
    while (running > 0) {
        std::vector<pollfd> fds;
        // Idle slots are left out of fds, so this gives the slot that each entry of fds belongs
        // to.
        std::vector<std::size_t> of;
        for (std::size_t k = 0; k < slots.size(); ++k)
            if (slots[k].child.pid >= 0) {
                fds.push_back({slots[k].child.fd, POLLIN, 0});
                of.push_back(k);
            }
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            error = std::string("cannot wait for the speech check: ") + std::strerror(errno);
            return false;
        }
        for (std::size_t f = 0; f < fds.size(); ++f) {
            // Any event leads to a read, not just POLLIN: a pipe whose writer has gone may report
            // only the hang-up, and the read then returns 0.
            if (!fds[f].revents) continue;
            Slot& slot = slots[of[f]];
            const ssize_t n = read(slot.child.fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n > 0) {
                // A read can stop in the middle of a line, so the pieces are only joined here and
                // parsed at the end.
                slot.text.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            const std::size_t i = todo[slot.task];
            if (finish_check(slot.child, slot.text, results[i], why[slot.task])) {
                // A cache that cannot be written only means checking again next time.
                std::string unwritten;
                // Only a check that finished is stored; one that failed is run again next time.
                if (cache) put_entry(*cache, keys[i], ".chk", serialise(results[i]), unwritten);
            } else if (why[slot.task].empty()) {
                why[slot.task] = "the speech check of " + results[i].code + " stopped";
            }
            slot.child = {};
            --running;
            // The new child is not in this round's fds, and each slot appears there once, so it is
            // first waited on in the next round.
            start(of[f]);
        }
    }
    // The first language that failed, in source order, says why.
    for (const std::string& w : why)
        if (!w.empty()) {
            error = w;
            return false;
        }
    return true;
}

// Puts one failure on each line and closes with their number. Unused accepts are not included.
std::string speech_failures(const std::vector<LanguageSpeech>& results) {
    std::string out;
    int count = 0;
    for (const LanguageSpeech& r : results)
        for (const std::string& line : r.failures) {
            out += (out.empty() ? "" : "\n") + line;
            ++count;
        }
    if (count)
        out += "\n" + std::to_string(count) +
               (count == 1 ? " line the voice does not say as written"
                           : " lines the voice does not say as written");
    return out;
}

} // namespace mklang
