// Text from outside shown on a real terminal: no byte of it acts as a terminal command.
#include "pc/host/shown_text.h"

#include <gtest/gtest.h>

namespace {

TEST(ShownText, ControlCharactersAreShownEscapedAndTextStays) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain name.gtd", "plain name.gtd"},
        {"a\x1b]2;t\x07", "a\\x1B]2;t\\x07"},
        {"line\nnext\ttab\rcr", "line\\nnext\\ttab\\rcr"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7F"},
        {"ü é ß 日本 🙂", "ü é ß 日本 🙂"},
        {"c1 \xc2\x9b"
         "31m",
         "c1 \\xC2\\x9B31m"}, // U+009B, CSI as a character
        {"raw \x9b"
         "31m",
         "raw \\x9B31m"},                     // no UTF-8: a byte
        {"cut \xe6\x97", "cut \\xE6\\x97"},   // a character cut short
        {"long \xc0\xaf", "long \\xC0\\xAF"}, // an overlong '/'
        {"surrogate \xed\xa0\x80", "surrogate \\xED\\xA0\\x80"},
        {"C:\\DIR\\FILE", "C:\\DIR\\FILE"},
        {"C:\\new", "C:\\\\new"}, // would read as a line feed
        {"C:\\x41", "C:\\\\x41"},
        {"C:\\\x1b[2J", "C:\\\\\\x1B[2J"}, // not a backslash and "x1B"
        {"C:\\\n", "C:\\\\\\n"},
        {"C:\\\x9b", "C:\\\\\\x9B"},
        {"C:\\\xc3\xa9", "C:\\\xc3\xa9"}, // a character shown as it is
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(pc::shown_escaped(c.in), c.out) << c.in;
}

TEST(ShownText, NothingEscapedLeavesAByteBelowTheSpace) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    std::string out = pc::shown_escaped(all);
    for (char c : out) {
        auto u = static_cast<unsigned char>(c);
        EXPECT_TRUE(u >= 0x20 && u != 0x7F && u < 0x80) << static_cast<int>(u);
    }
}

} // namespace
