// The text a voice is made from, and what its letters ask the engine to say: the speech of a
// phrase as the build hands it to espeak-ng, and the syllables a word spells.
#pragma once

#include "tools/mklang/source.h"

#include <string>
#include <vector>

namespace mklang {

// Vowelled Arabic as espeak-ng reads it right. Unicode's canonical order puts a short vowel
// before the shadda on the same letter, and the engine then drops the vowel (اِتَّصِلْ comes
// out "ittṣil"): the shadda goes first. A doubled ي or و between vowels (sayyāra, -iyya,
// awwal) loses its second half either way, so it is written out as the letter twice, the
// first with a sukun. A single ي or و between vowels gets a tatweel before it, without
// which the engine drops it (هُوَ "hūa", جَوَاز "jauāz"); a tanwin -un or -an on a final ي or
// و, which the engine reads as a second vowel (nabātīiun, mashian), becomes its vowel and a
// nun. بِال + noun, where the engine says a long ā, gets the alif wasla before a moon letter
// and loses the kasra before a sun letter. Other text is returned as it is.
std::string normalise_speech(const std::string& text);

// What the voice of phrase `t` says (the speak line, else the translation), or for a phrase
// the language lacks (t null) its words for "not translated yet"; normalised.
std::string speech_of(const LanguageSource& language, const Translation* t);

// The words of a text, split at blanks; espeak-ng phoneme input in [[ ]] stays one word
// with what it is attached to.
std::vector<std::string> speech_words(const std::string& text);

// How many vowels the engine must say for a word whose letters spell each one: the short
// vowel marks (and tanwin) of vowelled Arabic, the morae of kana (a long-vowel mark ー is
// one, small ゃ ゅ ょ belong to the kana before them, ん and っ have no vowel), the
// syllable blocks of Hangul. `exact` is true for kana and Hangul, where each letter is a
// syllable; Arabic words may say more (the article's a). None (-1) for a word whose
// letters do not spell its vowels: unvowelled Arabic, kanji, other scripts, phoneme input.
struct SpelledVowels {
    int count = -1;
    bool exact = false;
    bool morae = false; // kana: counted as said_vowels counts morae
    int doubled = 0;    // vowelled Arabic: its shaddas, each a consonant said twice
    int glides = 0;     // and its و and ي with a vowel of their own: each a w or y
};
SpelledVowels spelled_vowels(const std::string& word);

// Vowels in one word of espeak-ng's IPA output, phonemes separated by '|': one a phoneme
// that holds a vowel, or with `morae` one a vowel letter and one more for a length mark
// (ː), nasal vowels not counted.
int said_vowels(const std::string& ipa_word, bool morae);

// Consonants said doubled in one word of the IPA output: a long one (tː) or the same one
// twice in a row (l|l).
int said_doubled(const std::string& ipa_word);

// The w and y consonants (glides) in one word of the IPA output.
int said_glides(const std::string& ipa_word);

// The marks a voice gives two forms with: a slash, brackets, a bar.
bool is_alternative_mark(char32_t c);

// Clause punctuation the engine turns into pauses and intonation, never into a word.
bool is_clause_mark(char32_t c);

} // namespace mklang
