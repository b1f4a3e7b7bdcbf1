// A front-end session for the end-to-end tests: a scratch directory with a catalogue and the
// JAP and FRE language sets, veldranik run on it, and the texts the screens must show.
#pragma once

#include "tests/e2e/fixtures.h"
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace e2e {

// The notices, the device question answered "2" and the world map: the next key is the
// first menu key. Four key waits.
inline const std::string startup_keys = "  2 ";
inline constexpr std::size_t startup_screens = 4;

struct FrontEndSession {
    Scratch scratch;
    std::vector<std::string> phrases;

    explicit FrontEndSession(int phrase_count = 5, const std::string& card = "vga")
        : scratch(card), phrases(numbered_phrases(phrase_count)) {
        write_base(scratch, phrases);
        write_language(scratch, "JAP", 1, phrase_count);
        write_language(scratch, "FRE", 2, phrase_count);
    }

    Result run(const std::string& keys, const Options& options = {}) const {
        Result r = e2e::run(scratch, "veldranik", keys, options);
        EXPECT_FALSE(r.timed_out) << "veldranik did not end";
        return r;
    }
};

inline std::string picture_line(int n, const std::string& code = "JAP") {
    return "ridireri .\\" + code + "\\" + std::to_string(n) + code + ".gtd";
}

// The speech line for device "2" unless told.
inline std::string speech_line(int n, const std::string& code = "JAP",
                               const std::string& ending = ".V*   /T /Q") {
    return "SAY  .\\" + code + "Z\\" + std::to_string(n) + code + ending;
}

// The command lines of the start-up: the map, then phrase 1 with its speech.
inline std::vector<std::string> startup_commands() {
    return {"ridireri world1.gtd", picture_line(1), speech_line(1)};
}

// A row as the text layer holds it: the text, then blanks to 80 columns.
inline std::string padded(std::string text) {
    text.resize(80, ' ');
    return text;
}

// The phrase row: the number in the Console's format, then the record.
inline std::string phrase_row(int n, const std::string& record) {
    std::string r = record;
    r.resize(75, ' ');
    return padded(" " + std::to_string(n) + " " + r);
}

inline std::string repeated(int count, unsigned char code) {
    return std::string(static_cast<std::size_t>(count), static_cast<char>(code));
}

inline const std::string menu_line_on =
    "1 MAP  2 LANGUAGE  3 LIST  4 PRIOR #  5 REPEAT #  6 NEXT #  8 SOUND ON   9 QUIT ";
inline const std::string menu_line_off =
    "1 MAP  2 LANGUAGE  3 LIST  4 PRIOR #  5 REPEAT #  6 NEXT #  8 SOUND OFF  9 QUIT ";

// The rows 12 to 23 of the finished menu, whatever the phrase: the language name, the
// separators, the menu line and the frame around the hint.
inline void expect_menu(const Screen& s, const std::string& language = "JAPANESE",
                        const std::string& menu_line = menu_line_on) {
    EXPECT_EQ(s.at(12, 37, static_cast<int>(language.size())), language) << s.name;
    EXPECT_EQ(s.row(13), repeated(80, 196)) << s.name;
    EXPECT_EQ(s.row(19), repeated(80, 223)) << s.name;
    EXPECT_EQ(s.row(20), menu_line) << s.name;
    EXPECT_EQ(s.row(21), repeated(20, 205) + repeated(1, 203) + repeated(36, 205) +
                             repeated(1, 203) + repeated(22, 205))
        << s.name;
    // Column 22 is not drawn: what stood there before stays.
    EXPECT_EQ(s.cell(22, 21), 186) << s.name;
    EXPECT_EQ(s.at(22, 23, 36), "ENTER A NUMBER FROM THE LINE ABOVE:" + repeated(1, 186)) << s.name;
    EXPECT_EQ(s.at(23, 21, 38), repeated(1, 200) + repeated(36, 205) + repeated(1, 188)) << s.name;
}

inline PictureSeen seen(const Screen& s) {
    return picture_seen(read_png(s.png));
}

inline std::vector<std::string> joined(std::vector<std::string> a,
                                       const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace e2e
