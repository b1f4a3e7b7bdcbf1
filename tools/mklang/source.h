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

// One meaningful line of a text file: blank lines and '#' comments are skipped, the
// byte-order mark some editors put first is dropped, blanks around the text are removed.
struct SourceLine {
    int number = 0;
    std::string text;
};

// The meaningful lines of `file`; false with an error for a file that cannot be read or a
// line that is not valid UTF-8.
bool read_lines(const std::string& file, std::vector<SourceLine>& out, SourceError& error);

struct CatalogueLine {
    int line = 0;     // line in the source file
    std::string text; // UTF-8
};

// english.txt: "N phrase" lines, N counting from 1 without gaps.
struct Catalogue {
    std::string file;
    std::vector<CatalogueLine> phrases; // phrases[n - 1] is phrase n
};

// A point on the world map where a language is spoken, with its label offset in pixels.
struct Place {
    double longitude = 0;
    double latitude = 0;
    int label_dx = 6;
    int label_dy = -6;
};

struct Translation {
    int number = 0;
    int line = 0;
    std::string text;          // what the picture shows
    std::string pronunciation; // Latin letters under it; required for other scripts
    std::string speech;        // what espeak-ng reads; the text itself when empty
    std::string recording;     // a WAVE file to use instead of synthesis (resolved path)
    int recording_line = 0;
};

struct LanguageSource {
    std::string file;
    std::string name;           // upper case, as the user types it (JAPANESE)
    std::string code;           // its first three characters (JAP)
    std::string font;           // font family of the translations
    std::string latin_font;     // font family of the pronunciation line
    std::string pango_language; // "ja"
    std::string voice;          // espeak-ng voice, or "none"
    int font_line = 0;
    int latin_font_line = 0;
    int voice_line = 0;
    std::vector<Place> places;
    std::vector<Translation> translations; // in phrase order, one per catalogue phrase
};

// The front end's code for a typed name: its first three characters, a-z upper-cased.
std::string language_code(const std::string& typed_name);

// True when the text holds a letter of a script other than Latin (so it needs a
// pronunciation line).
bool needs_pronunciation(const std::string& utf8);

bool parse_catalogue(const std::string& file, Catalogue& out, SourceError& error);

// Parses one language source and checks it against the catalogue (one translation for each
// phrase, no more).
bool parse_language(const std::string& file, const Catalogue& catalogue, LanguageSource& out,
                    SourceError& error);

} // namespace mklang
