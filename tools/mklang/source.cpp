/*
 * Reads the phrase catalogue and the language files, which share one line format: blank lines and
 * \"#\" comments are skipped, and the first word of a line says what the rest is. Text passes
 * through read_file_text and split_lines, which hand on trimmed, numbered lines of valid UTF-8,
 * and then through a parser that checks and stores them. A language is parsed against a catalogue,
 * so the catalogue has to be read first. Parsing stops at the first fault, and its SourceError
 * names the file and, where there is one, the line.
 */
#include "tools/mklang/source.h"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace mklang {

bool read_file_text(const std::string& file, std::string& text, SourceError& error) {
    std::error_code ec;
    // A directory can be opened as a stream on some systems and fails only when read; this gives a
    // clear message first. A missing file passes on to the open below.
    if (std::filesystem::exists(file, ec) && !std::filesystem::is_regular_file(file, ec)) {
        error = {file, 0, "not a plain file"};
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = {file, 0, "cannot open the file"};
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) {
        error = {file, 0, "cannot read the file"};
        return false;
    }
    return true;
}

// Returns the first forbidden character as \"U+001B\", or an empty string when there is none. It
// expects valid UTF-8, where a C2 byte can only begin a two-byte character.
std::string forbidden_control(const std::string& utf8, bool line_breaks) {
    static const char hex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c == '\t' || (c == '\n' && line_breaks)) continue;
        if (c < 0x20 || c == 0x7F) return std::string("U+00") + hex[c >> 4] + hex[c & 15];
        // U+0080 to U+009F: C2 80 to C2 9F.
        if (c == 0xC2 && i + 1 < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
                return std::string("U+00") + hex[next >> 4] + hex[next & 15];
        }
    }
    return {};
}

// Adds to `out` without clearing it. Blank lines and comments are counted, so the numbers match
// what an editor shows. `comments` may be null, and comments are then dropped, but only after the
// same checks as other lines.
bool split_lines(const std::string& file, const std::string& text, std::vector<SourceLine>& out,
                 SourceError& error, std::vector<SourceLine>* comments) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // The byte-order mark some editors put before UTF-8 text.
        if (number == 1 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
        // Also removes the carriage return of files with CRLF line ends, which the control
        // character check below would refuse.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        // Comes before forbidden_control, which relies on valid UTF-8. A NUL byte fails here too,
        // since GLib does not accept one within the given length.
        if (!g_utf8_validate(line.data(), static_cast<gssize>(line.size()), nullptr)) {
            error = {file, number, "the line is not valid UTF-8"};
            return false;
        }
        if (std::string control = forbidden_control(line, false); !control.empty()) {
            error = {file, number,
                     "the line holds the control character " + control +
                         " (a source holds none but the tab)"};
            return false;
        }
        if (line[start] == '#') {
            if (comments) comments->push_back({number, line.substr(start)});
            continue;
        }
        out.push_back({number, line.substr(start)});
    }
    return true;
}

bool read_lines(const std::string& file, std::vector<SourceLine>& out, SourceError& error,
                std::vector<SourceLine>* comments) {
    std::string text;
    return read_file_text(file, text, error) && split_lines(file, text, out, error, comments);
}

// `rest` loses its leading blanks and is empty when there is only one word. Neither output may be
// the same string as `text`, which is still read after they are written.
void split_word(const std::string& text, std::string& word, std::string& rest) {
    std::size_t end = text.find_first_of(" \t");
    word = text.substr(0, end);
    rest.clear();
    if (end == std::string::npos) return;
    std::size_t start = text.find_first_not_of(" \t", end);
    if (start != std::string::npos) rest = text.substr(start);
}

namespace {

// The whole word must be the number: \"12a\", \"+5\" and a value too large for an int all fail.
bool parse_number(const std::string& word, int& value) {
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    return ec == std::errc() && end == word.data() + word.size();
}

bool parse_double(const std::string& word, double& value) {
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    return ec == std::errc() && end == word.data() + word.size();
}

bool starts_with_digit(const std::string& text) {
    return !text.empty() && g_ascii_isdigit(text[0]);
}

bool parse_place(const std::string& value, Place& place) {
    std::vector<std::string> words;
    std::string rest = value, word;
    while (!rest.empty()) {
        // A separate string, because split_word clears its output before it has finished reading
        // its input.
        std::string tail;
        split_word(rest, word, tail);
        words.push_back(word);
        rest = tail;
    }
    // Two words are the coordinates alone; four add the offset of the label.
    if (words.size() != 2 && words.size() != 4) return false;
    if (!parse_double(words[0], place.longitude) || !parse_double(words[1], place.latitude))
        return false;
    if (place.longitude < -180 || place.longitude > 180 || place.latitude < -90 ||
        place.latitude > 90)
        return false;
    place.label_given = words.size() == 4;
    if (place.label_given)
        return parse_number(words[2], place.label_dx) && parse_number(words[3], place.label_dy);
    return true;
}

} // namespace

bool theme_name(const std::string& comment, std::string& name) {
    // "# theme: NAME", with any blanks after the "#" and around the name.
    if (!comment.starts_with("#")) return false;
    // The search starts after the \"#\", so \"#theme:  Food \" gives \"Food\".
    std::size_t word = comment.find_first_not_of(" \t", 1);
    if (word == std::string::npos || comment.compare(word, 6, "theme:") != 0) return false;
    std::size_t start = comment.find_first_not_of(" \t", word + 6);
    // A theme line without a name counts as an ordinary comment.
    if (start == std::string::npos) return false;
    std::size_t end = comment.find_last_not_of(" \t\r");
    name = comment.substr(start, end + 1 - start);
    return true;
}

// Gives \"FILE:12: message\", or \"FILE: message\" when the line is 0 because the fault belongs to
// the file as a whole.
std::string error_text(const SourceError& error) {
    std::string text = error.file;
    if (error.line > 0) text += ":" + std::to_string(error.line);
    return text + ": " + error.message;
}

// \"Japanese\" gives \"JAP\"; a shorter name is its own code. Only a to z are changed, whatever
// the locale.
std::string language_code(const std::string& typed_name) {
    std::string code = typed_name.substr(0, std::min<std::size_t>(3, typed_name.size()));
    for (char& c : code)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return code;
}

// True at the first letter of a script other than Latin. Digits, punctuation and spaces are of the
// common script and combining marks are mostly inherited, so they do not count; an empty text
// gives false.
bool needs_pronunciation(const std::string& utf8) {
    for (const char* p = utf8.c_str(); *p; p = g_utf8_next_char(p)) {
        GUnicodeScript script = g_unichar_get_script(g_utf8_get_char(p));
        if (script != G_UNICODE_SCRIPT_COMMON && script != G_UNICODE_SCRIPT_INHERITED &&
            script != G_UNICODE_SCRIPT_LATIN)
            return true;
    }
    return false;
}

bool parse_catalogue(const std::string& file, Catalogue& out, SourceError& error) {
    std::string text;
    return read_file_text(file, text, error) && parse_catalogue_text(file, text, out, error);
}

// `out` is emptied first, and after a failure it may hold the phrases read up to the fault.
bool parse_catalogue_text(const std::string& file, const std::string& text, Catalogue& out,
                          SourceError& error) {
    out = {};
    out.file = file;
    std::vector<SourceLine> lines, comments;
    if (!split_lines(file, text, lines, error, &comments)) return false;
    // A "# theme: NAME" comment names the theme that begins with the next phrase.
    std::vector<SourceLine> themes;
    for (const SourceLine& c : comments) {
        std::string name;
        if (theme_name(c.text, name)) themes.push_back({c.number, name});
    }
    // Themes and phrases are both in line order, so one pass pairs them: each theme above a phrase
    // and not yet used gets that phrase's number.
    std::size_t next_theme = 0;
    for (const SourceLine& line : lines) {
        std::string word, rest;
        split_word(line.text, word, rest);
        int number = 0;
        if (!parse_number(word, number)) {
            error = {file, line.number, "expected a phrase number, then the phrase"};
            return false;
        }
        // Numbers must run 1, 2, 3 without a gap or repeat, so phrase n is at index n - 1.
        if (number != static_cast<int>(out.phrases.size()) + 1) {
            error = {file, line.number,
                     "phrase " + word + " where phrase " + std::to_string(out.phrases.size() + 1) +
                         " was due"};
            return false;
        }
        if (rest.empty()) {
            error = {file, line.number, "phrase " + word + " is empty"};
            return false;
        }
        for (; next_theme < themes.size() && themes[next_theme].number < line.number; ++next_theme)
            out.themes.push_back({number, themes[next_theme].number, themes[next_theme].text});
        out.phrases.push_back({line.number, rest});
    }
    if (out.phrases.empty()) {
        error = {file, 0, "the catalogue holds no phrase"};
        return false;
    }
    // The front end shows phrase 1 with the chosen language's name from its 14th character on.
    if (out.phrases[0].text.rfind("Do you speak ", 0) != 0) {
        error = {file, out.phrases[0].line,
                 "phrase 1 must begin with \"Do you speak \": the front end puts the "
                 "language's name after it"};
        return false;
    }
    if (out.phrases.size() > 999) {
        // Index 999 is the 1000th phrase, the first one too many.
        error = {file, out.phrases[999].line, "a catalogue holds at most 999 phrases"};
        return false;
    }
    return true;
}

bool is_speech_fault(const std::string& kind) {
    return kind == "switch" || kind == "symbol" || kind == "letters";
}

bool parse_language(const std::string& file, const Catalogue& catalogue, LanguageSource& out,
                    SourceError& error) {
    std::string text;
    return read_file_text(file, text, error) &&
           parse_language_text(file, text, catalogue, out, error);
}

// Works in two parts: lines before the first phrase describe the language, and from then on each
// keyword belongs to the phrase above it. Checks that need the whole file, such as required
// keywords and pronunciations, wait until after the loop.
bool parse_language_text(const std::string& file, const std::string& text,
                         const Catalogue& catalogue, LanguageSource& out, SourceError& error) {
    out = {};
    out.file = file;
    out.latin_font = "DejaVu Sans";
    std::vector<SourceLine> lines;
    if (!split_lines(file, text, lines, error, nullptr)) return false;
    // The map puts phrases in number order whatever their order in the file, and its entries do
    // not move, so `current` stays valid as more are added.
    std::map<int, Translation> by_number;
    Translation* current = nullptr;
    const std::filesystem::path base = std::filesystem::path(file).parent_path();
    // Returns false, so that a check can report its fault and leave in one statement.
    auto fail = [&](int line, std::string message) {
        error = {file, line, std::move(message)};
        return false;
    };

    for (const SourceLine& line : lines) {
        std::string word, value;
        split_word(line.text, word, value);
        // No keyword begins with a digit, so one here starts a phrase; \"12a\" or \"0\" is then
        // reported as a bad number and not as an unknown keyword.
        if (starts_with_digit(word)) {
            int number = 0;
            if (!parse_number(word, number) || number < 1)
                return fail(line.number, "bad phrase number \"" + word + "\"");
            if (number > static_cast<int>(catalogue.phrases.size()))
                return fail(line.number, "phrase " + word + " is not in the catalogue (" +
                                             counted(static_cast<long>(catalogue.phrases.size()),
                                                     "phrase", "phrases") +
                                             ")");
            if (by_number.count(number))
                return fail(line.number, "phrase " + word + " is translated twice");
            if (value.empty()) return fail(line.number, "phrase " + word + " has no text");
            current = &by_number[number];
            *current = {};
            current->number = number;
            current->line = line.number;
            current->text = value;
            continue;
        }
        if (value.empty()) return fail(line.number, "\"" + word + "\" needs a value");
        // `current` is never reset, so a \"font\" line below the first phrase is refused as an
        // unknown keyword.
        if (current) {
            if (word == "pronounce") {
                current->pronunciation = value;
            } else if (word == "speak") {
                current->speech = value;
            } else if (word == "record") {
                // The path is taken from the language file's directory, not from where the program
                // runs; an absolute path is used as it is.
                std::filesystem::path path = base / value;
                if (!std::filesystem::is_regular_file(path))
                    return fail(line.number, "recording " + path.string() + " not found");
                current->recording = path.string();
                current->recording_line = line.number;
            } else if (word == "accept") {
                SpeechAcceptance accepted{"", "", line.number};
                split_word(value, accepted.kind, accepted.reason);
                if (!is_speech_fault(accepted.kind) || accepted.reason.empty())
                    return fail(line.number, "accept needs a kind (switch, symbol, letters) "
                                             "and a reason");
                // A phrase may have several of these lines, and each is kept, while a repeated
                // \"pronounce\" or \"speak\" replaces the one before.
                current->accepted.push_back(accepted);
            } else {
                return fail(line.number, "unknown keyword \"" + word +
                                             "\" in a phrase (pronounce, speak, record, accept)");
            }
            continue;
        }
        if (word == "language") {
            // This refuses blanks and accented letters too, so the code cut from the name is plain
            // capitals.
            for (char c : value)
                if (!g_ascii_isalpha(c))
                    return fail(line.number, "a language name holds letters A to Z only");
            out.name = value;
            for (char& c : out.name) c = g_ascii_toupper(c);
            out.code = language_code(out.name);
        } else if (word == "font") {
            out.font = value;
            out.font_line = line.number;
        } else if (word == "latin-font") {
            out.latin_font = value;
            out.latin_font_line = line.number;
        } else if (word == "pango") {
            out.pango_language = value;
        } else if (word == "voice") {
            out.voice = value;
            out.voice_line = line.number;
        } else if (word == "not-translated") {
            out.not_translated = value;
            out.not_translated_line = line.number;
        } else if (word == "place") {
            Place place;
            if (!parse_place(value, place))
                return fail(line.number, "place needs LONGITUDE LATITUDE [DX DY]");
            place.line = line.number;
            // Places add up, one for each line; the other language keywords keep their last value.
            out.places.push_back(place);
        } else {
            return fail(line.number,
                        "unknown keyword \"" + word +
                            "\" (language, font, latin-font, pango, voice, place, not-translated)");
        }
    }

    for (auto [field, key] :
         {std::pair{&out.name, "language"}, std::pair{&out.font, "font"},
          std::pair{&out.pango_language, "pango"}, std::pair{&out.voice, "voice"}})
        if (field->empty()) return fail(0, "no \"" + std::string(key) + "\" line");
    // The catalogue's count, not the number translated: a language may leave phrases out.
    out.phrases = static_cast<int>(catalogue.phrases.size());
    // Walking the map adds the translations in rising number order, which the binary search in
    // translation_of depends on.
    for (auto& [n, t] : by_number) {
        if (t.pronunciation.empty() && needs_pronunciation(t.text))
            return fail(t.line, "phrase " + std::to_string(n) +
                                    " needs a \"pronounce\" line in Latin letters");
        // An empty pronunciation passes, so a phrase written in Latin letters needs no
        // \"pronounce\" line.
        if (needs_pronunciation(t.pronunciation))
            return fail(t.line, "the pronunciation of phrase " + std::to_string(n) +
                                    " is not in Latin letters");
        out.translations.push_back(t);
    }
    return true;
}

// Null when the language lacks phrase n. The pointer leads into the language's own list, so it
// lasts only as long as that list is left unchanged.
const Translation* translation_of(const LanguageSource& language, int n) {
    auto it = std::lower_bound(language.translations.begin(), language.translations.end(), n,
                               [](const Translation& t, int k) { return t.number < k; });
    return it != language.translations.end() && it->number == n ? &*it : nullptr;
}

} // namespace mklang
