// The speech check: what the text handed to espeak-ng becomes, what its letters spell, what
// Debian's espeak-ng says for the words that were hard to get right, and which speak lines the
// check fails and passes.
#include "tests/support/scratch_dir.h"
#include "tools/mklang/build_set.h"
#include "tools/mklang/speech_check.h"
#include "tools/mklang/speech_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

using namespace mklang;

namespace {

// The shadda, the short vowels and the sukun, by name, so that the order of the marks shows.
const std::string shadda = "\u0651", fatha = "\u064E", kasra = "\u0650", damma = "\u064F",
                  sukun = "\u0652", dammatan = "\u064C", fathatan = "\u064B";

VoiceEngine& engine() {
    static VoiceEngine e;
    static bool opened = [] {
        std::string reason;
        return open_voices(e, reason);
    }();
    EXPECT_TRUE(opened) << "espeak-ng (packages espeak-ng, libespeak-ng-dev) is needed";
    return e;
}

SpeechReading read(const std::string& voice, const std::string& text) {
    SpeechReading reading;
    std::string error;
    EXPECT_TRUE(select_voice(engine(), voice)) << voice;
    EXPECT_TRUE(read_speech(engine(), text, reading, error)) << error;
    return reading;
}

std::set<std::string> kinds(const SpeechReading& r) {
    std::set<std::string> out;
    for (const SpeechFinding& f : r.findings) out.insert(f.kind);
    return out;
}

} // namespace

TEST(Normalise, ArabicShaddaBeforeItsVowel) {
    struct Case {
        std::string in, out;
    } cases[] = {
        // اِتَّصِلْ: the fatha after the shadda.
        {"ا" + kasra + "ت" + fatha + shadda + "ص" + kasra + "ل" + sukun,
         "ا" + kasra + "ت" + shadda + fatha + "ص" + kasra + "ل" + sukun},
        // إِنَّهَا
        {"إ" + kasra + "ن" + fatha + shadda + "ه" + fatha + "ا",
         "إ" + kasra + "ن" + shadda + fatha + "ه" + fatha + "ا"},
        // Already in the engine's order: as it is.
        {"ت" + shadda + fatha, "ت" + shadda + fatha},
        // صَيْدَلِيَّةٌ: the doubled yeh after a kasra is written out twice.
        {"ص" + fatha + "ي" + sukun + "د" + fatha + "ل" + kasra + "ي" + fatha + shadda + "ة" +
             dammatan,
         "ص" + fatha + "ي" + sukun + "د" + fatha + "ل" + kasra + "ي" + sukun + "ي" + fatha + "ة" +
             dammatan},
        // قُوَّةٌ: the same for waw after a damma.
        {"ق" + damma + "و" + fatha + shadda + "ة" + dammatan,
         "ق" + damma + "و" + sukun + "و" + fatha + "ة" + dammatan},
        // سَيَّارَة: after a fatha as well.
        {"س" + fatha + "ي" + fatha + shadda + "ا", "س" + fatha + "ي" + sukun + "ي" + fatha + "ا"},
        // بِالْإِسْعَافِ: the alif wasla before a moon letter.
        {"ب" + kasra + "ال" + sukun + "إ" + kasra + "س",
         "ب" + kasra + "\u0671ل" + sukun + "إ" + kasra + "س"},
        // بِالشُّرْطَةِ: no kasra before a sun letter (here after the shadda has moved).
        {"ب" + kasra + "الش" + damma + shadda + "ر", "بالش" + shadda + damma + "ر"},
        // Only at the start of a word: سَبِال is not the article.
        {"س" + fatha + "ب" + kasra + "ال" + sukun + "ب",
         "س" + fatha + "ب" + kasra + "ال" + sukun + "ب"},
        // نَبَاتِيٌّ: a tanwin -un after the doubled yeh is written out as damma and nun.
        {"ن" + fatha + "ب" + fatha + "ات" + kasra + "ي" + dammatan + shadda,
         "ن" + fatha + "ب" + fatha + "ات" + kasra + "ي" + sukun + "ي" + damma + "ن"},
        // هُوَ: a tatweel keeps the w between two vowels a consonant.
        {"ه" + damma + "و" + fatha, "ه" + damma + "\u0640و" + fatha},
        // مَشْيًا: a tanwin -an on a final yeh as fatha and nun, its alif dropped.
        {"م" + fatha + "ش" + sukun + "ي" + fathatan + "ا",
         "م" + fatha + "ش" + sukun + "ي" + fatha + "ن"},
        // A shadda with no vowel after it stays.
        {"م" + damma + "ه" + kasra + "م" + shadda, "م" + damma + "ه" + kasra + "م" + shadda},
        // Text without a shadda, in any script, is not touched.
        {"مرحبا", "مرحبا"},
        {"Mi hanno aggredito.", "Mi hanno aggredito."},
        {"かぞくと [[r`_j,ok'ou]] して います", "かぞくと [[r`_j,ok'ou]] して います"},
    };
    for (const Case& c : cases) EXPECT_EQ(normalise_speech(c.in), c.out) << c.in;
}

TEST(Normalise, TheBuildHandsOverTheSpeakLineNormalised) {
    LanguageSource language;
    language.not_translated = "لم تُترجم بعد";
    Translation t;
    t.text = "إنها";
    EXPECT_EQ(speech_of(language, &t), "إنها") << "no speak line: the translation";
    t.speech = "إ" + kasra + "ن" + fatha + shadda + "ه" + fatha + "ا";
    EXPECT_EQ(speech_of(language, &t), "إ" + kasra + "ن" + shadda + fatha + "ه" + fatha + "ا");
    EXPECT_EQ(speech_of(language, nullptr), language.not_translated);
}

TEST(Letters, WhatAWordSpells) {
    struct Case {
        std::string word;
        int count;
        bool exact;
    } cases[] = {
        {"اِتَّصِلْ", 3, false},      // kasra, fatha, kasra; the sukun is no vowel
        {"صَيْدَلِيَّةٌ", 5, false},    // the tanwin is a vowel too
        {"مرحبا", -1, false},    // unvowelled: the engine guesses, nothing to hold it to
        {"りょこう", 3, true},   // りょ is one mora
        {"こんばんわ", 3, true}, // ん has no vowel
        {"がっこう", 3, true},   // nor っ
        {"コーヒー", 4, true},   // ー lengthens: a mora of its own
        {"旅行", -1, false},     // kanji spell no reading
        {"[[r`_j,ok'ou]]", -1, false},
        {"입짱뇨가", 4, true},
        {"penicillin", -1, false},
    };
    for (const Case& c : cases) {
        SpelledVowels s = spelled_vowels(c.word);
        EXPECT_EQ(s.count, c.count) << c.word;
        if (c.count >= 0) {
            EXPECT_EQ(s.exact, c.exact) << c.word;
        }
    }
}

TEST(Letters, DoubledConsonantsTheEngineSaid) {
    struct Case {
        std::string ipa;
        int doubled;
    } cases[] = {
        {"ʔ|ˈi|tː|a|s̪|ˌi.|l", 1},          // a long t
        {"ʔ|a|s|s|s|a|l|ˈaː|m|a|t|ˌi", 2}, // the article's l said as s, twice over
        {"s|a|ˌiː|aː|r|ˌa|t|iː", 0},       // sayyāra with its y lost
        {"t|ˌa|t|a|k|ˈa|l|l|a|m|ˌu", 1},   // l l
        {"t|ˈa|t|a", 0},                   // a vowel between is no doubling
        {"(en)|s|ˈa|(el)", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(said_doubled(c.ipa), c.doubled) << c.ipa;
}

TEST(Letters, GlidesTheEngineSaid) {
    struct Case {
        std::string ipa;
        int glides;
    } cases[] = {
        {"h|ˈuː|a", 0},                   // هُوَ as "hūa"
        {"h|ˈu|w|a", 1},                  // huwa
        {"θ|ˌa|m|aː|n|ˈi|j|a|t|ˌu|n", 1}, // thamāniyatun
        {"dʒ|a|ˈu|aː|z|ˌa", 0},           // jauāza
        {"wː|a", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(said_glides(c.ipa), c.glides) << c.ipa;
}

TEST(Letters, WhatTheEngineSaid) {
    struct Case {
        std::string ipa;
        bool morae;
        int vowels;
    } cases[] = {
        {"ʔ|ˈi|tː|s̪|i.|l", false, 2},     {"s̪|ˌa.|i.|d|ˈa|l|iː|t|ˌu|n", false, 5},
        {"ɽʲ|ˌä|o̞|k|ˈo̞|ɯᵝ", true, 4},   // "ryaokou": one too many
        {"k|ˌo̞|ũ|b|ä|ˈũ|w|ä", true, 3}, // the nasal vowels are ん
        {"k|o̞o̞|ç|ˈiː|o̞", true, 5},      // doubled and long vowels are two morae
        {"(en)|s|l|ˈa|ʃ|(el)", false, 1}, {"", false, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(said_vowels(c.ipa, c.morae), c.vowels) << c.ipa;
}

// Speak lines the check must fail, each beside the same line fixed, which must pass.
TEST(SpeechCheck, FailsWhatTheEngineMisreadsAndPassesItFixed) {
    const std::string raw_call = "ا" + kasra + "ت" + fatha + shadda + "ص" + kasra + "ل" + sukun;
    const std::string raw_car = "س" + fatha + "ي" + fatha + shadda + "ار" + fatha + "ة" + dammatan;
    struct Case {
        std::string voice, text;
        std::set<std::string> findings;
    } cases[] = {
        {"el", "Είμαι τουρίστας/τουρίστρια.", {"switch", "symbol"}}, // "slash" in English
        {"el", "Είμαι τουρίστας.", {}},
        {"it", "Mi hanno aggredito/a.", {"symbol"}}, // "barra"
        {"it", "Mi hanno aggredito.", {}},
        {"ru", "Я турист (туристка).", {"symbol"}}, // both forms, after a pause
        {"ru", "Я турист.", {}},
        {"el", "Θέλω ένα computer.", {"switch"}},
        {"el", "Θέλω ένα κομπιούτερ.", {}},
        {"el", "ξενοδοχείο & εστιατόριο", {"switch", "symbol"}}, // "ampersand"
        {"hi", "क्या हम अलग-अलग पैसे दे सकते हैं?", {"symbol"}},        // the hyphen said as a vowel
        {"hi", "क्या हम अलग अलग पैसे दे सकते हैं?", {}},
        {"vi", "Tôi có thể bắt taxi ở đâu?", {"switch"}},
        {"vi", "Tôi có thể bắt tắc xi ở đâu?", {}},
        {"ar", raw_call, {"letters"}}, // the canonical order: "ittṣil"
        {"ar", normalise_speech(raw_call), {}},
        {"ar", "ه" + damma + "و" + fatha, {"letters"}}, // هُوَ as "hūa": its w lost
        {"ar", normalise_speech("ه" + damma + "و" + fatha), {}},
        {"ar", raw_car, {"letters"}}, // sayyāra: "saīāra", its y lost
        {"ar", normalise_speech(raw_car), {}},
        {"ja", "かぞくと りょこう して います", {"letters"}}, // "ryaokou"
        {"ja", "かぞくと [[r`_j,ok'ou]] して います", {}},
        {"ja", "リョコウ", {"letters"}}, // katakana the same
        {"ja", "こんばんわ", {}},
        {"ja", "コーヒーを おねがい します", {}},
    };
    for (const Case& c : cases) {
        SpeechReading r = read(c.voice, c.text);
        EXPECT_EQ(kinds(r), c.findings) << c.voice << " \"" << c.text << "\": " << r.phonemes;
        for (const SpeechFinding& f : r.findings) EXPECT_FALSE(f.what.empty()) << f.kind;
    }
}

// What Debian's espeak-ng says for words that needed a normalisation or a speak line to come
// out right. A new engine version or a change of normalisation that breaks one fails here.
TEST(PhonemeTable, HardWordsSayWhatTheyShould) {
    struct Case {
        std::string voice, text, phonemes;
    } cases[] = {
        {"ar", "اِتَّصِلْ", "?'it:as[,i.l"},          // not "ittṣil"
        {"ar", "إِنَّهَا", "?'innah,a:"},            // not "innhā"
        {"ar", "صَيْدَلِيَّةٌ", "s[,a.i.dal'i:jat,un"}, // -iyya keeps its y
        {"ar", "الْعَرَبِيَّةَ", "alA,aRab'i:jat,a"},
        {"ar", "تَتَكَلَّمُ", "t,atak'allam,u"},
        {"ar", "أَنَا نَبَاتِيٌّ", "?'ana: n,aba:t'i:jun"},            // not "nabātīiun"
        {"ar", "هَلْ هُوَ بَعِيدٌ", "h'al h'uwa baA,i:dun"},           // not "hūa"
        {"ar", "ثَمَانِيَةٌ", "T,ama:n'ijat,un"},                    // not "thamānīatun"
        {"ar", "جَوَازُ سَفَرِي", "dZ'awa:z,u saf,aRi:"},             // not "jauāzu"
        {"ar", "اِتَّصِلْ بِالشُّرْطَةِ", "?'it:as[,i.l biSSS'uRt[a.t,i"}, // not "biāshshurṭati"
        {"ar", "اِتَّصِلْ بِالْإِسْعَافِ", "?'it:as[,i.l bil?,isAa:f,i"},  // not "biāl'isʕāfi"
        {"ar", "هَلْ يُمْكِنُنِي الدَّفْعُ بِالْبِطَاقَةِ", "h'al jumk'inun,i: ?add:'afAu bilb,it[a.:q,ati"},
        {"ar", "تَعَرَّضَتْ سَيَّارَتِي", "taA'aRRadH,a.t sa,ija:R,ati:"}, // sayyāra keeps its y
        {"ja", "きょう", "k_j'ou"},
        {"ja", "[[r`_j,ok'ou]]", "r`_j,ok'ou"}, // りょこう, said as the kana mean
        {"ja", "この [[r`_j,our`'iwa]] からいですか", "k'ono r`_j,our`'iwa k,ar`a,ides'uka"},
        {"ko", "열라캐", "j'@lakh,E"},           // 연락해 as it is said
        {"ko", "입짱뇨", "iptS;-'aNnjo"},        // 입장료 as it is said
        {"hi", "मत्लब", "m'Vtl@b"},               // मतलब without the middle vowel
        {"hi", "दम्कल", "d'Vmk@l"},               // दमकल the same
        {"hi", "मिल्कर", "m'Ilk@r"},              // मिलकर, not "milakar"
        {"hi", "कह्ते", "k'VHte:"},                // कहते, not "kahate"
        {"hi", "पह्ला", "p'VHla:"},               // पहला, not "pahala"
        {"de", "Penizillin", "p,e:ni:tsIl'i:n"}, // not with a k
        {"vi", "tắc xi", "t['a3c_| s'i7_|"},     // taxi in Vietnamese, not English
    };
    for (const Case& c : cases) {
        SpeechReading r = read(c.voice, normalise_speech(c.text));
        EXPECT_EQ(r.phonemes, c.phonemes) << c.voice << " \"" << c.text << "\"";
    }
}

// The bundled sources, as a build checks them: no line fails.
TEST(SpeechCheck, TheBundledSetsPass) {
    Sources sources;
    std::string error;
    ASSERT_TRUE(read_content(MKLANG_CONTENT, {}, sources, error)) << error;
    std::vector<LanguageSpeech> results;
    ASSERT_TRUE(check_speech(engine(), sources.languages, 4, false, results, error)) << error;
    ASSERT_EQ(results.size(), sources.languages.size());
    for (const LanguageSpeech& r : results) {
        EXPECT_GT(r.lines, 0) << r.code;
        EXPECT_EQ(r.flagged, r.accepted) << r.code;
        EXPECT_TRUE(r.unused.empty()) << r.code << ": " << r.unused.front();
    }
    EXPECT_EQ(speech_failures(results), "");
}

// With a cache, a language's result is read back while nothing the check reads of it
// changed; a change of its texts checks it again.
TEST(SpeechCheck, ResultsComeBackFromTheCacheUntilATextChanges) {
    Sources sources;
    std::string error;
    ASSERT_TRUE(read_content(MKLANG_CONTENT, {}, sources, error)) << error;
    std::vector<LanguageSource> two(sources.languages.begin(), sources.languages.begin() + 2);
    test_support::ScratchDir dir;
    Cache cache;
    ASSERT_TRUE(open_cache(dir.path() + "/cache", cache, error)) << error;

    std::vector<LanguageSpeech> first, again;
    ASSERT_TRUE(check_speech(engine(), two, 2, false, first, error, &cache)) << error;
    std::vector<std::filesystem::path> entries;
    for (const auto& e : std::filesystem::directory_iterator(cache.dir))
        if (e.path().extension() == ".chk") entries.push_back(e.path());
    ASSERT_EQ(entries.size(), 2u);

    // A line planted in every entry comes back: the results are read, not checked again.
    for (const auto& path : entries) std::ofstream(path, std::ios::app) << "F planted\n";
    ASSERT_TRUE(check_speech(engine(), two, 2, false, again, error, &cache)) << error;
    ASSERT_EQ(again.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(again[i].code, first[i].code);
        EXPECT_EQ(again[i].lines, first[i].lines);
        EXPECT_EQ(again[i].flagged, first[i].flagged);
        ASSERT_FALSE(again[i].failures.empty());
        EXPECT_EQ(again[i].failures.back(), "planted");
    }

    // One phrase of the first language says something else: that language is checked again,
    // the other still comes from the cache.
    ASSERT_FALSE(two[0].translations.empty());
    two[0].translations[0].speech = two[0].translations[0].text + " " + two[0].translations[0].text;
    ASSERT_TRUE(check_speech(engine(), two, 2, false, again, error, &cache)) << error;
    EXPECT_TRUE(again[0].failures.empty() || again[0].failures.back() != "planted");
    EXPECT_GT(again[0].lines, 0);
    ASSERT_FALSE(again[1].failures.empty());
    EXPECT_EQ(again[1].failures.back(), "planted");

    // Listing never reads the cache.
    ASSERT_TRUE(check_speech(engine(), two, 2, true, again, error, &cache)) << error;
    EXPECT_EQ(again[1].failures, first[1].failures);
    EXPECT_FALSE(again[1].listing.empty());
}

namespace {

// A language of the given texts as phrases 1, 2, ...; a text of "" leaves its phrase out
// (the language's not-translated words stand for it).
LanguageSource language_of(const std::string& code, const std::string& voice,
                           const std::vector<std::string>& texts,
                           const std::string& not_translated = "") {
    LanguageSource l;
    l.file = code + ".txt";
    l.name = l.code = code;
    l.voice = voice;
    l.voice_line = 4;
    l.not_translated = not_translated;
    l.not_translated_line = 5;
    l.phrases = static_cast<int>(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (!texts[i].empty()) {
            Translation t;
            t.number = static_cast<int>(i) + 1;
            t.line = t.number + 10;
            t.text = texts[i];
            l.translations.push_back(t);
        }
    return l;
}

std::vector<std::string> chk_files(const Cache& cache) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(cache.dir))
        if (e.path().extension() == ".chk") out.push_back(e.path().string());
    return out;
}

} // namespace

// On a clean cache the speakers make each voice and hand back the phonemes of that utterance:
// the check reads no text itself and finds what reading them finds. With the voices cached
// but not the results (a cache of an older mklang), it reads the texts itself, the same.
TEST(SpeechCheck, ACleanCheckFindsWhatTheVoiceSaidWithoutReadingItAgain) {
    const std::vector<LanguageSource> languages = {
        language_of(
            "GRE", "el",
            {"Είμαι τουρίστας/τουρίστρια.", "Είμαι τουρίστας.", "", "ξενοδοχείο & εστιατόριο"},
            "Δεν/μεταφράστηκε"),
        language_of("JAP", "ja",
                    {"かぞくと りょこう して います", "かぞくと [[r`_j,ok'ou]] して います"}),
        language_of("HIN", "hi", {"क्या हम अलग-अलग पैसे दे सकते हैं?", "क्या हम अलग अलग पैसे दे सकते हैं?"}),
    };
    std::string error;
    std::vector<LanguageSpeech> read_back;
    ASSERT_TRUE(check_speech(engine(), languages, 2, false, read_back, error)) << error;
    const std::string expected = speech_failures(read_back);
    for (const char* kind : {"switch", "symbol", "letters"})
        EXPECT_NE(expected.find("\"accept " + std::string(kind) + " REASON\""), std::string::npos)
            << kind << " in " << expected;

    test_support::ScratchDir dir;
    Cache cache;
    ASSERT_TRUE(open_cache(dir.path() + "/cache", cache, error)) << error;
    Speakers speakers;
    ASSERT_TRUE(start_speakers(engine(), 2, speakers, error)) << error;
    ASSERT_EQ(speakers.list.size(), 2u);

    auto same = [&](const std::vector<LanguageSpeech>& got, bool clean) {
        ASSERT_EQ(got.size(), read_back.size());
        EXPECT_EQ(speech_failures(got), expected);
        for (std::size_t i = 0; i < got.size(); ++i) {
            const LanguageSpeech &g = got[i], &r = read_back[i];
            SCOPED_TRACE(g.code + (clean ? " clean" : " voices cached"));
            EXPECT_EQ(g.lines, r.lines);
            EXPECT_EQ(g.flagged, r.flagged);
            EXPECT_EQ(g.accepted, r.accepted);
            EXPECT_EQ(g.unused, r.unused);
            // Every text read is a voice: the missing phrase's words once.
            EXPECT_EQ(g.read_here, clean ? 0 : g.lines);
            EXPECT_EQ(g.voices_made.size(), clean ? static_cast<std::size_t>(g.lines) : 0u);
            for (const std::string& key : g.voices_made)
                EXPECT_GT(std::filesystem::file_size(entry_path(cache, key, ".wav")), 1000u);
        }
    };
    std::vector<LanguageSpeech> clean;
    ASSERT_TRUE(check_speech(engine(), languages, 2, false, clean, error, &cache, &speakers))
        << error;
    same(clean, true);
    EXPECT_EQ(clean[0].voices_made.front(), voice_key("el", "Είμαι τουρίστας/τουρίστρια."));

    for (const std::string& path : chk_files(cache)) std::filesystem::remove(path);
    std::vector<LanguageSpeech> cached_voices;
    ASSERT_TRUE(
        check_speech(engine(), languages, 2, false, cached_voices, error, &cache, &speakers))
        << error;
    same(cached_voices, false);
    EXPECT_EQ(chk_files(cache).size(), languages.size());
}
