// english.qry: 75-byte records in code page 437, blank-padded, record n = phrase n.
#include "tools/mklang/catalogue.h"

#include <gtest/gtest.h>

using namespace mklang;

// The expected bytes are split after some escapes because a hex escape swallows every hex digit
// that follows: "\xA8" and "D" in one literal would be a single escape. "Straße" becomes 6 bytes
// and 69 blanks; the text of 75 characters fills its record and leaves no padding to compare.
TEST(Record, PaddedToSeventyFiveBytesInCodePage437) {
    struct Case {
        std::string utf8;
        std::string start;
    } cases[] = {
        {"Hello.", "Hello."},
        {"Où est l'hôtel ?", "O\x97 est l'h\x93tel ?"},
        {"¿Dónde está?", "\xA8"
                         "D\xA2nde est\xA0?"},
        {"Straße", "Stra\xE1"
                   "e"},
        {std::string(75, 'x'), std::string(75, 'x')},
    };
    for (const Case& c : cases) {
        std::string record, reason;
        ASSERT_TRUE(encode_record(c.utf8, record, reason)) << reason;
        ASSERT_EQ(record.size(), 75u);
        EXPECT_EQ(record.substr(0, c.start.size()), c.start);
        EXPECT_EQ(record.substr(c.start.size()), std::string(75 - c.start.size(), ' '));
    }
}

// The reason must name the length or the character at fault. For "日本語" that is the first one,
// U+65E5; a tab is refused although it is ASCII.
TEST(Record, RefusesWhatARecordCannotHold) {
    struct Case {
        std::string utf8;
        const char* reason;
    } cases[] = {
        {std::string(76, 'x'), "76 characters long, 75 at most"},
        {"Ça coûte 5 €.", "U+20AC"},
        {"日本語", "U+65E5"},
        {"tab\there", "U+0009"},
    };
    for (const Case& c : cases) {
        std::string record, reason;
        EXPECT_FALSE(encode_record(c.utf8, record, reason)) << c.utf8;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}

// The numbers 3, 4 and 9 are lines of the source and leave no gaps in the output. Record n starts
// at byte (n - 1) * 75, so "Three." is at 150, followed by 69 blanks.
TEST(Catalogue, RecordNIsPhraseN) {
    Catalogue c{"english.txt", {{3, "One."}, {4, "Two."}, {9, "Three."}}, {}};
    std::string bytes;
    SourceError e;
    ASSERT_TRUE(encode_catalogue(c, bytes, e));
    ASSERT_EQ(bytes.size(), 3u * 75);
    EXPECT_EQ(bytes.substr(75, 4), "Two.");
    EXPECT_EQ(bytes.substr(150, 75), "Three." + std::string(69, ' '));
}

// The line reported is the 7 stored with the phrase, not its position, 2, in the catalogue.
TEST(Catalogue, TheErrorNamesTheLine) {
    Catalogue c{"english.txt", {{3, "One."}, {7, "Deux €."}}, {}};
    std::string bytes;
    SourceError e;
    EXPECT_FALSE(encode_catalogue(c, bytes, e));
    EXPECT_EQ(e.file, "english.txt");
    EXPECT_EQ(e.line, 7);
}
