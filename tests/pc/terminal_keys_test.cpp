// A terminal's bytes decoded into the keys the BIOS would give.
#include "pc/bios/terminal_keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using pc::keyboard::Key;
namespace scan = pc::keyboard::scan;

std::vector<std::uint16_t> decode(const std::string& bytes, bool flush = false) {
    pc::keyboard::TerminalDecoder d;
    for (char c : bytes) pc::keyboard::decoder_feed(d, static_cast<unsigned char>(c));
    if (flush) pc::keyboard::decoder_flush(d);
    std::vector<std::uint16_t> out;
    Key k;
    while (pc::keyboard::decoder_next(d, k))
        out.push_back(static_cast<std::uint16_t>(k.scan << 8 | k.ascii));
    return out;
}

std::uint16_t ext(std::uint8_t s) {
    return static_cast<std::uint16_t>(s << 8);
}

TEST(TerminalKeys, DecodesWhatTerminalsSend) {
    struct Case {
        const char* bytes;
        std::vector<std::uint16_t> keys;
    };
    const Case cases[] = {
        {"a", {0x1E61}},
        {"A1", {0x1E41, 0x0231}},
        {"\r", {0x1C0D}},
        {"\x7f", {0x0E08}},
        {"\t", {0x0F09}},
        {"\x03", {0x0000}}, // Ctrl-C is Ctrl-Break
        {"\x01", {0x1E01}}, // Ctrl-A
        {"\x1b[A\x1b[B\x1b[C\x1b[D",
         {ext(scan::up), ext(scan::down), ext(scan::right), ext(scan::left)}},
        {"\x1b[1;5C\x1b[1;5D\x1b[1;5F",
         {ext(scan::ctrl_right), ext(scan::ctrl_left), ext(scan::ctrl_end)}},
        {"\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~",
         {ext(scan::home), ext(scan::end), ext(scan::home), ext(scan::end), ext(scan::home),
          ext(scan::end)}},
        {"\x1b[2~\x1b[3~", {ext(scan::insert), ext(scan::del)}},
        {"\x1bOP\x1bOS\x1b[15~\x1b[21~\x1b[23~\x1b[24~",
         {ext(scan::f1), ext(0x3E), ext(0x3F), ext(scan::f10), ext(scan::f11), ext(scan::f12)}},
        {"\xc3\xa9", {0x0082}},     // e acute is CP437 130
        {"\xe2\x96\x80", {0x00DF}}, // upper half block
        {"\xe4\xb8\x80", {}},       // not in CP437: dropped
        {"\x1b[99~x", {0x2D78}},    // unknown sequence dropped, the next key kept
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.bytes;
}

TEST(TerminalKeys, LoneEscapeWaitsThenCountsAsEsc) {
    EXPECT_EQ(decode("\x1b"), std::vector<std::uint16_t>{});
    EXPECT_EQ(decode("\x1b", true), std::vector<std::uint16_t>{0x011B});
    // Esc and a control character stay two keys.
    EXPECT_EQ(decode("\x1b\r"), (std::vector<std::uint16_t>{0x011B, 0x1C0D}));
}

// Esc and a printable key at once is how terminals send Alt with that key: the BIOS gives no
// character for it, only a scan code.
TEST(TerminalKeys, EscapeAndAKeyIsAlt) {
    EXPECT_EQ(decode("\x1bq"), std::vector<std::uint16_t>{ext(0x10)});
    EXPECT_EQ(decode("\x1bQ"), std::vector<std::uint16_t>{ext(0x10)});
    EXPECT_EQ(decode("\x1b"
                     "1\x1b"
                     "0\x1b-\x1b="),
              (std::vector<std::uint16_t>{ext(0x78), ext(0x81), ext(0x82), ext(0x83)}));
    EXPECT_EQ(decode("\x1b x"), (std::vector<std::uint16_t>{ext(0x39), 0x2D78}));
}

} // namespace
