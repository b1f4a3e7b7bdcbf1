// The text sources of a language set: the English catalogue and one source per language.
#pragma once

#include <string>
#include <vector>

namespace mklang {

// Where a source went wrong, for "file:line: message".
struct SourceError {
    std::string file;
    int line = 0;
    std::string message;
};

std::string error_text(const SourceError& error);

// A count in a message: "1 voice", "2 voices".
inline std::string counted(long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// One meaningful line of a text file: blank lines and '#' comments are skipped, the
// byte-order mark some editors put first is dropped, blanks around the text are removed.
struct SourceLine {
    int number = 0;
    std::string text;
};

// The meaningful lines of `file`; false with an error for a file that cannot be read or a
// line that is not valid UTF-8. The comments, when asked for, go to `comments`.
bool read_lines(const std::string& file, std::vector<SourceLine>& out, SourceError& error,
                std::vector<SourceLine>* comments = nullptr);

// The same over text already read; `file` names it in errors.
bool split_lines(const std::string& file, const std::string& text, std::vector<SourceLine>& out,
                 SourceError& error, std::vector<SourceLine>* comments);

bool read_file_text(const std::string& file, std::string& text, SourceError& error);

// The first character of valid UTF-8 text that no source may hold: a control character (below
// 20h but the tab, 7Fh, U+0080 to U+009F), or a line break when `line_breaks` is false.
// Named as "U+001B"; empty when there is none.
std::string forbidden_control(const std::string& utf8, bool line_breaks);

// Splits "word rest" at the first blank or tab; rest starts at the next other character.
void split_word(const std::string& text, std::string& word, std::string& rest);

// The name of a "# theme: NAME" comment line; false for any other line.
bool theme_name(const std::string& comment, std::string& name);

struct CatalogueLine {
    int line = 0;     // line in the source file
    std::string text; // UTF-8
};

// A group of phrases, named by a "# theme: NAME" comment before its first phrase.
struct Theme {
    int first = 0; // the phrase it begins with
    int line = 0;
    std::string name;
};

// english.txt: "N phrase" lines, N counting from 1 without gaps.
struct Catalogue {
    std::string file;
    std::vector<CatalogueLine> phrases; // phrases[n - 1] is phrase n
    std::vector<Theme> themes;          // in phrase order
};

// A point on the world map where a language is spoken, with its label offset in pixels.
struct Place {
    double longitude = 0;
    double latitude = 0;
    int label_dx = 6;
    int label_dy = -6;
    bool label_given = false; // the source gives DX DY: the label stays there
    int line = 0;
};

// A finding of the speech check the source accepts: "accept KIND REASON" in the phrase's
// block, KIND one of switch, symbol, letters.
struct SpeechAcceptance {
    std::string kind;
    std::string reason;
    int line = 0;
};

// The kinds of finding the speech check makes: "switch" (to another language's rules),
// "symbol" (a mark read as a word, or two forms given with a slash or brackets), "letters"
// (syllables the text spells that the engine does not say as written).
bool is_speech_fault(const std::string& kind);

struct Translation {
    int number = 0;
    int line = 0;
    std::string text;          // what the picture shows
    std::string pronunciation; // Latin letters under it; required for other scripts
    std::string speech;        // what espeak-ng reads; the text itself when empty
    std::string recording;     // a WAVE file to use instead of synthesis (resolved path)
    int recording_line = 0;
    std::vector<SpeechAcceptance> accepted;
};

struct LanguageSource {
    std::string file;
    std::string name;           // upper case, as the user types it (JAPANESE)
    std::string code;           // its first three characters (JAP)
    std::string font;           // font family of the translations
    std::string latin_font;     // font family of the pronunciation line
    std::string pango_language; // "ja"
    std::string voice;          // espeak-ng voice, or "none"
    std::string not_translated; // "not translated yet" in the language's own words, or empty
    int font_line = 0;
    int latin_font_line = 0;
    int voice_line = 0;
    int not_translated_line = 0;
    std::vector<Place> places;
    std::vector<Translation> translations; // in phrase order; a partial language lacks some
    int phrases = 0;                       // the catalogue's phrases, translated or not
};

// The translation of phrase n, or null when the language lacks it.
const Translation* translation_of(const LanguageSource& language, int n);

// The front end's code for a typed name: its first three characters, a-z upper-cased.
std::string language_code(const std::string& typed_name);

// True when the text holds a letter of a script other than Latin (so it needs a
// pronunciation line).
bool needs_pronunciation(const std::string& utf8);

bool parse_catalogue(const std::string& file, Catalogue& out, SourceError& error);
bool parse_catalogue_text(const std::string& file, const std::string& text, Catalogue& out,
                          SourceError& error);

// Parses one language source and checks it against the catalogue (at most one translation for
// each phrase, none for a phrase it does not have).
bool parse_language(const std::string& file, const Catalogue& catalogue, LanguageSource& out,
                    SourceError& error);
bool parse_language_text(const std::string& file, const std::string& text,
                         const Catalogue& catalogue, LanguageSource& out, SourceError& error);

} // namespace mklang
