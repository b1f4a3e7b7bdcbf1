#include "tools/mklang/speech_text.h"

#include <glib.h>

#include <algorithm>

namespace mklang {
namespace {

constexpr char32_t shadda = 0x0651, sukun = 0x0652, fatha = 0x064E, damma = 0x064F, kasra = 0x0650,
                   fathatan = 0x064B, dammatan = 0x064C;
constexpr char32_t yeh = 0x064A, waw = 0x0648;

// Fathatan to kasra: the short vowels and the tanwin.
bool is_arabic_vowel(char32_t c) {
    return c >= 0x064B && c <= 0x0650;
}

// Fatha, damma, kasra.
bool is_short_vowel(char32_t c) {
    return c >= 0x064E && c <= 0x0650;
}

std::u32string decode(const std::string& text) {
    std::u32string out;
    for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p))
        out += static_cast<char32_t>(g_utf8_get_char(p));
    return out;
}

std::string encode(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        char bytes[6];
        out.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(c, bytes)));
    }
    return out;
}

bool is_small_kana(char32_t c) {
    static const std::u32string small = U"ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶ";
    return small.find(c) != std::u32string::npos;
}

// Hiragana, katakana and the long-vowel mark ー (not the middle dot ・ before it).
bool is_kana(char32_t c) {
    return (c >= 0x3041 && c <= 0x3096) || (c >= 0x30A1 && c <= 0x30FA) || c == 0x30FC;
}

bool is_hangul(char32_t c) {
    return c >= 0xAC00 && c <= 0xD7A3;
}

bool is_arabic_letter(char32_t c) {
    return c >= 0x0621 && c <= 0x064A;
}

} // namespace

std::string normalise_speech(const std::string& text) {
    if (!g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr)) return text;
    const std::u32string original = decode(text);
    std::u32string s = original;
    // Vowel then shadda: shadda then vowel.
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
        if (is_arabic_vowel(s[i]) && s[i + 1] == shadda) std::swap(s[i], s[i + 1]);
    std::u32string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char32_t c = s[i];
        // A doubled ي or و between two vowels (sayyāra, -iyya, awwal, quwwa): the letter twice.
        const bool doubled = (c == yeh || c == waw) && i > 0 && i + 2 < s.size() &&
                             is_short_vowel(s[i - 1]) && s[i + 1] == shadda &&
                             is_arabic_vowel(s[i + 2]);
        // A tanwin -un or -an on ي or و at the end of a word is read as a second vowel
        // ("nabātīiun", "mashian"): written out as its vowel and a nun (the alif after -an
        // dropped), the engine says -yun, -yan. (-in so written comes out long, -yīn: it
        // stays as it is.)
        auto tanwin_as_nun = [&](std::size_t at) {
            const char32_t vowel = s[at];
            if (vowel != dammatan && vowel != fathatan) return std::size_t{0};
            std::size_t end = at + 1;
            if (vowel == fathatan && end < s.size() && s[end] == U'ا') ++end;
            if (end < s.size() && (is_arabic_letter(s[end]) || is_arabic_vowel(s[end])))
                return std::size_t{0};
            out += vowel == dammatan ? damma : fatha;
            out += U'ن';
            return end;
        };
        if (doubled) {
            out += c;
            out += sukun;
            out += c;
            if (std::size_t next = tanwin_as_nun(i + 2)) {
                i = next - 1;
                continue;
            }
            ++i; // the shadda; the vowel follows as it is
            continue;
        }
        if ((c == waw || c == yeh) && i + 1 < s.size()) {
            const std::size_t before = out.size();
            out += c;
            if (std::size_t next = tanwin_as_nun(i + 1)) {
                i = next - 1;
                continue;
            }
            out.resize(before);
        }
        // و or ي between two vowels is a consonant, but the engine takes it for a long
        // vowel or a diphthong and drops the w or y (هُوَ as "hūa", جَوَاز as "jauāz",
        // ثَمَانِيَة as "thamānīa"); a tatweel before it keeps it a consonant.
        if ((c == waw || c == yeh) && !out.empty() && is_short_vowel(out.back()) &&
            i + 1 < s.size() && is_arabic_vowel(s[i + 1]))
            out += U'\u0640';
        // بِال at the start of a word: the engine says the article's alif as a long ā
        // ("biāshshurṭati"). Before a moon letter (the lam has a sukun) the alif is written
        // as the alif wasla, which it leaves silent; before a sun letter (a shadda follows)
        // the kasra goes, and the engine then joins bi to the doubled letter as said.
        const bool word_start = i == 0 || s[i - 1] == U' ';
        if (c == U'ب' && word_start && i + 4 < s.size() && s[i + 1] == kasra && s[i + 2] == U'ا' &&
            s[i + 3] == U'ل') {
            if (s[i + 4] == sukun) {
                out += U'ب';
                out += kasra;
                out += U'\u0671'; // the alif wasla
                i += 2;
                continue;
            }
            if (is_arabic_letter(s[i + 4]) && i + 5 < s.size() && s[i + 5] == shadda) {
                out += U'ب';
                out += U'ا';
                i += 2;
                continue;
            }
        }
        out += c;
    }
    return out == original ? text : encode(out);
}

std::string speech_of(const LanguageSource& language, const Translation* t) {
    return normalise_speech(t ? (t->speech.empty() ? t->text : t->speech)
                              : language.not_translated);
}

std::vector<std::string> speech_words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool phonemes = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "[[") == 0) phonemes = true;
        if (text.compare(i, 2, "]]") == 0) phonemes = false;
        const char c = text[i];
        if (!phonemes && (c == ' ' || c == '\t')) {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

SpelledVowels spelled_vowels(const std::string& word) {
    if (word.find("[[") != std::string::npos ||
        !g_utf8_validate(word.c_str(), static_cast<gssize>(word.size()), nullptr))
        return {};
    int arabic_marks = 0, morae = 0, syllables = 0, arabic_letters = 0, other_letters = 0,
        shaddas = 0, glides = 0;
    const std::u32string letters = decode(word);
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const char32_t c = letters[i];
        // و or ي with a vowel (or a shadda) of its own is a consonant, w or y.
        if ((c == waw || c == yeh) && i + 1 < letters.size() &&
            (is_arabic_vowel(letters[i + 1]) || letters[i + 1] == shadda))
            ++glides;
        if (is_arabic_vowel(c) || c == 0x0670) // 0670: the dagger alif, a long a
            ++arabic_marks;
        else if (c == shadda)
            ++shaddas;
        else if (is_arabic_letter(c))
            ++arabic_letters;
        else if (is_kana(c))
            morae += !is_small_kana(c) && c != U'ん' && c != U'ン';
        else if (is_hangul(c))
            ++syllables;
        else if (g_unichar_isalpha(c) || g_unichar_isdigit(c))
            ++other_letters;
    }
    if (other_letters) return {};
    if (arabic_letters && arabic_marks) return {arabic_marks, false, false, shaddas, glides};
    if (morae && !arabic_letters && !syllables) return {morae, true, true};
    if (syllables && !arabic_letters && !morae) return {syllables, true};
    return {};
}

int said_vowels(const std::string& ipa_word, bool morae) {
    static const std::u32string vowels = U"aeiouyæɐɑɒɔəɘɛɜɞɤɨɪɯɵøœɶʉʊʌʏɚɝᵻ";
    auto is_vowel = [](char32_t c) { return vowels.find(c) != std::u32string::npos; };
    int count = 0;
    std::size_t from = 0;
    while (from <= ipa_word.size()) {
        std::size_t bar = ipa_word.find('|', from);
        const std::string phoneme =
            ipa_word.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
        // "(en)" marks a switch of rules, not a sound.
        if (!phoneme.empty() && phoneme[0] != '(' &&
            g_utf8_validate(phoneme.c_str(), static_cast<gssize>(phoneme.size()), nullptr)) {
            // Decomposed, so that ä is a with a mark, ũ u with a tilde.
            gchar* nfd = g_utf8_normalize(phoneme.c_str(), -1, G_NORMALIZE_NFD);
            const std::u32string p = decode(nfd ? nfd : phoneme.c_str());
            g_free(nfd);
            if (!morae) {
                count += std::any_of(p.begin(), p.end(), is_vowel);
            } else {
                // A mora a vowel letter ("oo" and "oː" are two); a nasal vowel is how the
                // engine says ん before some consonants ("koũbaũwa"), which has no vowel
                // in the text.
                for (std::size_t k = 0; k < p.size(); ++k) {
                    if (p[k] == U'ː') ++count;
                    if (!is_vowel(p[k])) continue;
                    bool nasal = false;
                    for (std::size_t m = k + 1;
                         m < p.size() && g_unichar_ismark(static_cast<gunichar>(p[m])); ++m)
                        nasal = nasal || p[m] == U'\u0303';
                    count += !nasal;
                }
            }
        }
        if (bar == std::string::npos) break;
        from = bar + 1;
    }
    return count;
}

int said_glides(const std::string& ipa_word) {
    int count = 0;
    std::size_t from = 0;
    while (from <= ipa_word.size()) {
        std::size_t bar = ipa_word.find('|', from);
        std::string p =
            ipa_word.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
        while (!p.empty() && (p.rfind("ˈ", 0) == 0 || p.rfind("ˌ", 0) == 0)) p.erase(0, 2);
        count += p == "w" || p == "j" || p == "wː" || p == "jː";
        if (bar == std::string::npos) break;
        from = bar + 1;
    }
    return count;
}

int said_doubled(const std::string& ipa_word) {
    static const std::u32string vowels = U"aeiouyæɐɑɒɔəɘɛɜɞɤɨɪɯɵøœɶʉʊʌʏɚɝᵻ";
    int count = 0;
    std::u32string before;
    std::size_t from = 0;
    while (from <= ipa_word.size()) {
        std::size_t bar = ipa_word.find('|', from);
        std::string phoneme =
            ipa_word.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
        std::u32string p;
        if (g_utf8_validate(phoneme.c_str(), static_cast<gssize>(phoneme.size()), nullptr))
            for (char32_t c : decode(phoneme))
                if (c != U'ˈ' && c != U'ˌ') p += c; // stress is no part of the sound
        const bool vowel = std::any_of(
            p.begin(), p.end(), [](char32_t c) { return vowels.find(c) != std::u32string::npos; });
        if (!p.empty() && !vowel && p[0] != U'(') {
            if (p.find(U'ː') != std::u32string::npos || p == before) ++count;
            before = p;
        } else {
            before.clear();
        }
        if (bar == std::string::npos) break;
        from = bar + 1;
    }
    return count;
}

bool is_alternative_mark(char32_t c) {
    return c == U'/' || c == U'\\' || c == U'|' || c == U'(' || c == U')' || c == U'[' ||
           c == U']' || c == U'{' || c == U'}';
}

bool is_clause_mark(char32_t c) {
    static const std::u32string marks = U".,?!;:¿¡、。，？！：；؟،؛।॥";
    return marks.find(c) != std::u32string::npos;
}

} // namespace mklang
