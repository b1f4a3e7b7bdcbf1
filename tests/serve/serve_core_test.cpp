// What the browser presenter decides without a network: the frames of changed rows, the keys
// a page may send, and who may reach the page.
#include "pc/bios/video.h"
#include "pc/browser/serve_access.h"
#include "pc/browser/serve_frames.h"
#include "pc/browser/serve_keys.h"
#include "pc/host/little_endian.h"
#include "pc/monitor/render.h"
#include "tests/support/test_adapter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <set>

namespace {

using pc::serve::Picture;

// A page's view of frames, written from the frame layout alone: header, runs, zlib rows.
struct Decoded {
    int bits = 0, width = 0, height = 0;
    std::uint32_t changes = 0;
    // Each pair is a first row and a count of rows, so {10, 2} stands for rows 10 and 11.
    std::vector<std::pair<int, int>> runs;
    // The unpacked rows of all runs back to back, with no gaps for the rows that were not sent.
    std::vector<std::uint8_t> rows;
};

// Reads through unsigned bytes, so a byte of 0x80 or more is not sign-extended where char is
// signed.
unsigned le16(const std::string& f, std::size_t at) {
    return pc::little_endian::get16(reinterpret_cast<const std::uint8_t*>(f.data() + at));
}

// Unpacks a frame by fixed offsets: a leading 1, the depth, then 16-bit width and height, a 32-bit
// change count, the number of runs, 4 bytes for each run, and one zlib stream up to the end.
Decoded decode(const std::string& f) {
    Decoded d;
    EXPECT_GE(f.size(), 12u);
    EXPECT_EQ(f[0], 1);
    d.bits = f[1];
    d.width = static_cast<int>(le16(f, 2));
    d.height = static_cast<int>(le16(f, 4));
    // The count is stored as two 16-bit halves, low half first; the shift binds tighter than the
    // |.
    d.changes = le16(f, 6) | le16(f, 8) << 16;
    unsigned n = le16(f, 10);
    std::size_t rows = 0;
    for (unsigned i = 0; i < n; ++i) {
        d.runs.emplace_back(le16(f, 12 + 4 * i), le16(f, 14 + 4 * i));
        rows += d.runs.back().second;
    }
    // Four changed rows of a 640-pixel picture at 1 bit take 4 * 640 * 1 / 8 = 320 bytes.
    d.rows.resize(rows * static_cast<std::size_t>(d.width) * d.bits / 8);
    // uncompress reads this as the room in the buffer and overwrites it with the bytes produced.
    // Too much data fails the call, and too little shows in the size comparison after it.
    uLongf size = static_cast<uLongf>(d.rows.size());
    // The packed rows start right after the run table: with 3 runs, at byte 12 + 4 * 3 = 24.
    std::size_t at = 12 + 4 * n;
    EXPECT_EQ(uncompress(d.rows.data(), &size, reinterpret_cast<const Bytef*>(f.data() + at),
                         static_cast<uLong>(f.size() - at)),
              Z_OK);
    EXPECT_EQ(size, d.rows.size());
    return d;
}

// Applies a frame to what a page holds, as the page does.
void apply(const Decoded& d, Picture& page) {
    page.width = d.width;
    page.height = d.height;
    page.bits = d.bits;
    // Width and depth are set first because row_bytes() is asked of the page itself. When the size
    // is unchanged, resize keeps the bytes already held, which is what lets a partial frame leave
    // the other rows alone.
    page.rows.resize(page.row_bytes() * static_cast<std::size_t>(d.height));
    // This offset moves steadily through the packed rows, while y jumps from run to run in the
    // page.
    std::size_t at = 0;
    for (auto [first, count] : d.runs)
        for (int y = first; y < first + count; ++y, at += page.row_bytes())
            std::copy_n(d.rows.begin() + static_cast<long>(at), page.row_bytes(),
                        page.rows.begin() + static_cast<long>(page.row_bytes() * y));
}

// Makes an all-zero picture. The size fields must be filled in before row_bytes() is used to size
// the rows.
Picture blank(int width, int height, int bits, std::uint32_t changes = 1) {
    Picture p;
    p.width = width;
    p.height = height;
    p.bits = bits;
    p.changes = changes;
    p.rows.assign(p.row_bytes() * static_cast<std::size_t>(height), 0);
    return p;
}

// Plays both ends of the exchange: encode_frame compares two pictures, decode unpacks the result
// and apply brings the page up to date. The page is carried from the first frame to the second, so
// the order of the steps matters.
TEST(ServeFrames, CarryOnlyTheChangedRowsAndRebuildThePicture) {
    Picture first = blank(640, 480, 1, 7);
    // A row of 640 one-bit pixels is 80 bytes, so 80 * 3 is the first byte of row 3.
    first.rows[80 * 3] = 0x81;
    Picture page;
    // With no earlier picture to compare against, all 480 rows go out as a single run.
    Decoded whole = decode(pc::serve::encode_frame(nullptr, first));
    EXPECT_EQ(whole.runs, (std::vector<std::pair<int, int>>{{0, 480}}));
    EXPECT_EQ(whole.changes, 7u);
    apply(whole, page);
    EXPECT_EQ(page.rows, first.rows);

    // Equal pictures give an empty string, not a frame with zero runs.
    EXPECT_TRUE(pc::serve::encode_frame(&first, first).empty());

    Picture next = first;
    next.changes = 8;
    next.rows[80 * 10 + 5] = 0xFF;  // row 10
    next.rows[80 * 11 + 79] = 0x01; // row 11, its last byte
    next.rows[80 * 479] = 0x10;     // the last row
    next.rows[80 * 3] = 0;          // row 3 cleared
    Decoded part = decode(pc::serve::encode_frame(&first, next));
    // Neighbouring rows 10 and 11 join into one run, while 3 and 479 stand alone. Row 3 counts as
    // changed although it only went back to zero.
    EXPECT_EQ(part.runs, (std::vector<std::pair<int, int>>{{3, 1}, {10, 2}, {479, 1}}));
    // The page still holds the first picture, so the match below also shows that rows outside the
    // runs were left as they were.
    apply(part, page);
    EXPECT_EQ(page.rows, next.rows);
}

// The first case changes the size, the second only the depth. A single byte is set in each, yet
// the run must cover the full height, since the old rows have another layout and cannot be
// patched.
TEST(ServeFrames, ANewSizeOrDepthSendsEveryRow) {
    Picture before = blank(640, 480, 1);
    for (Picture now : {blank(720, 540, 1), blank(640, 480, 4)}) {
        now.rows[5] = 0x42;
        Decoded d = decode(pc::serve::encode_frame(&before, now));
        EXPECT_EQ(d.runs, (std::vector<std::pair<int, int>>{{0, now.height}}));
        // Starting from an empty page shows that the frame needs nothing from the one before.
        Picture page;
        apply(d, page);
        EXPECT_EQ(page.rows, now.rows);
        EXPECT_EQ(page.bits, now.bits);
    }
}

// The page's picture is `pcscreen shot --aspect` in colour indices: 1 bit in the graphics
// modes, 4 in the text modes with their colours.
TEST(ServeFrames, ThePictureIsTheShotWithItsAspect) {
    pc::AdapterFile& a = test_support::process_adapter();
    for (std::uint8_t mode : {pc::mode_text_colour, pc::mode_ega_640x350}) {
        ASSERT_TRUE(pc::video::set_mode(mode));
        // In text, attribute 0x1E is colour 14 on background 1, which needs 4 bits a pixel. The
        // graphics mode uses 15, the one lit colour that the 1-bit unpacking below can yield.
        pc::video::write_char('A', mode == pc::mode_text_colour ? 0x1E : 0x0F, 3);
        a.memory[0x100] = 0xA5; // some pixels in the graphics mode, a cell in text
        auto p = pc::serve::take_picture(a);
        pc::render::Image img = pc::render::with_aspect(pc::render::screen(a));
        // These stop the test on a mismatch because the loop indexes p->rows by the pixel count of
        // img.
        ASSERT_EQ(p->width, img.width);
        ASSERT_EQ(p->height, img.height);
        EXPECT_EQ(p->bits, mode == pc::mode_text_colour ? 4 : 1);
        std::set<std::uint32_t> colours;
        for (std::size_t i = 0; i < img.pixels.size(); ++i) {
            // The leftmost pixel is in the highest bits. At 1 bit, pixel 10 is bit 5 of byte 1,
            // and a set bit becomes palette entry 15; at 4 bits, pixel 3 is the low half of byte
            // 1. Counting i straight across rows relies on each row filling whole bytes.
            unsigned index = p->bits == 1 ? (p->rows[i / 8] >> (7 - i % 8) & 1) * 15u
                                          : (p->rows[i / 2] >> (i % 2 ? 0 : 4) & 15u);
            ASSERT_EQ(pc::render::palette[index], img.pixels[i]) << "pixel " << i;
            colours.insert(img.pixels[i]);
        }
        // Two blank pictures would agree on each pixel and prove nothing.
        EXPECT_GT(colours.size(), 1u); // the case shows something
    }
}

// A key arrives either as a character with scan 0, and page_key fills in the scan code, or as
// character 0 with the scan code of a key that has no character. Giving both is refused even when
// they agree, as with '5' and 0x06; so are other control characters such as 3 and 10, and bytes
// from 0x7F up.
TEST(ServeKeys, OnlyTheKeysOfThePage) {
    struct Case {
        std::uint8_t ascii, scan;
        bool taken;
        std::uint8_t want_scan;
    };
    const Case cases[] = {
        {'5', 0, true, 0x06},  {'y', 0, true, 0x15},  {'N', 0, true, 0x31},  {' ', 0, true, 0x39},
        {13, 0, true, 0x1C},   {27, 0, true, 0x01},   {8, 0, true, 0x0E},    {'~', 0, true, 0x29},
        {0, 0x48, true, 0x48}, {0, 0x3B, true, 0x3B}, {0, 0x44, true, 0x44}, {0, 0x86, true, 0x86},
        {0, 0x53, true, 0x53}, {0, 0, false, 0},      {3, 0, false, 0},      {10, 0, false, 0},
        {0x7F, 0, false, 0},   {0x80, 0, false, 0},   {'5', 0x06, false, 0}, {0, 0x45, false, 0},
        {0, 0x1C, false, 0},
    };
    for (const Case& c : cases) {
        auto key = pc::serve::page_key(c.ascii, c.scan);
        ASSERT_EQ(key.has_value(), c.taken) << int(c.ascii) << "/" << int(c.scan);
        // A refused key has no value to look into.
        if (!key) continue;
        EXPECT_EQ(key->ascii, c.ascii);
        EXPECT_EQ(key->scan, c.want_scan) << int(c.ascii) << "/" << int(c.scan);
    }
}

// A message is the letter K followed by pairs of bytes, character then scan code.
TEST(ServeKeys, AMessageIsTakenWholeOrNotAtAll) {
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes; a plain C string would end at the first one. The three
    // pairs are f, r and Enter.
    auto keys = pc::serve::page_keys("Kf\0r\0\r\0"s);
    ASSERT_TRUE(keys);
    ASSERT_EQ(keys->size(), 3u);
    EXPECT_EQ((*keys)[2].ascii, 13);
    EXPECT_FALSE(pc::serve::page_keys("Kf\0\3\0"s)); // one bad key spoils it
    EXPECT_FALSE(pc::serve::page_keys("Kf"s));       // half a pair
    EXPECT_FALSE(pc::serve::page_keys("K"s));        // no key
    EXPECT_FALSE(pc::serve::page_keys("Xf\0"s));     // not a key message
    std::string most;
    // 32 pairs are the most that one message may hold; the 33 built below are refused.
    for (int i = 0; i < 32; ++i) most += "a\0"s;
    EXPECT_TRUE(pc::serve::page_keys("K" + most));
    std::string too_many;
    for (int i = 0; i < 33; ++i) too_many += "a\0"s;
    EXPECT_FALSE(pc::serve::page_keys("K" + too_many));
}

// path_under_token gives back what follows "/TOKEN/", cut before a ? or #. An empty rest is a
// match, the page itself, and differs from no value, which is a refusal.
TEST(ServeAccess, TheSecretOpensOnlyItsOwnPaths) {
    const std::string token = "0123456789abcdef0123456789abcdef";
    struct Case {
        std::string target;
        std::optional<std::string> rest;
    };
    const Case cases[] = {
        {"/" + token + "/", ""},
        {"/" + token + "/page.js", "page.js"},
        {"/" + token + "/ws?x=1", "ws"},
        {"/" + token + "/voice/3#a", "voice/3"},
        {"/" + token, std::nullopt},
        {"/" + token + "x/", std::nullopt},
        {"/0123456789abcdef0123456789abcdee/", std::nullopt},
        {"/", std::nullopt},
        {"", std::nullopt},
        {"//" + token + "/", std::nullopt},
        {"/" + token.substr(0, 31) + "/", std::nullopt},
        {"http://127.0.0.1/" + token + "/", std::nullopt},
    };
    for (const Case& c : cases) {
        auto rest = pc::serve::path_under_token(c.target, token);
        ASSERT_EQ(rest.has_value(), c.rest.has_value()) << c.target;
        if (rest) {
            EXPECT_EQ(std::string(*rest), *c.rest) << c.target;
        }
    }
    // With an empty secret, "//" would fit the pattern "/" + token + "/", so an empty secret must
    // open nothing.
    EXPECT_FALSE(pc::serve::path_under_token("//", ""));
}

TEST(ServeAccess, FreshSecretsOf128Bits) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        // 32 hexadecimal digits of 4 bits each make the 128 bits.
        std::string t = pc::serve::make_token();
        ASSERT_EQ(t.size(), 32u);
        EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos);
        seen.insert(t);
    }
    // A repeat would shrink the set; among 100 random 128-bit values a chance repeat is
    // practically impossible.
    EXPECT_EQ(seen.size(), 100u);
}

TEST(ServeAccess, OriginMustBeThePageItself) {
    struct Case {
        const char* origin;
        const char* host;
        bool secure; // the page came over HTTPS
        bool allowed;
    } cases[] = {
        {"http://127.0.0.1:8080", "127.0.0.1:8080", false, true},
        {"http://[::1]:80", "[::1]:80", false, true},
        {"http://evil.example", "127.0.0.1:8080", false, false},
        {"http://127.0.0.1:8081", "127.0.0.1:8080", false, false},
        {"https://127.0.0.1:8080", "127.0.0.1:8080", false, false},
        {"http://127.0.0.1:8080.evil", "127.0.0.1:8080", false, false},
        {"", "127.0.0.1:8080", false, false},
        {"null", "127.0.0.1:8080", false, false},
        {"http://", "", false, false},
        // Over HTTPS the page's own origin is https, and only that.
        {"https://phone.test:8443", "phone.test:8443", true, true},
        {"http://phone.test:8443", "phone.test:8443", true, false},
        {"https://evil.example", "phone.test:8443", true, false},
        {"https://phone.test:8443.evil", "phone.test:8443", true, false},
        {"https://", "", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pc::serve::origin_allowed(c.origin, c.host, c.secure), c.allowed)
            << c.origin << " for " << c.host << (c.secure ? " over HTTPS" : "");
}

// A private key is refused as OpenSSH refuses one: the user's own only when nobody else may
// read or write it; another owner's when anyone may read it or others may write it.
TEST(ServeAccess, KeyFilesOthersMayReadOrWriteAreRefused) {
    struct Case {
        std::uint32_t mode, owner;
        bool refused;
    } cases[] = {
        {0600, 1000, false}, {0400, 1000, false}, {0640, 1000, true}, {0604, 1000, true},
        {0644, 1000, true},  {0620, 1000, true},  {0602, 1000, true}, {0700, 1000, false},
        {0640, 0, false},    {0600, 0, false},    {0644, 0, true},    {0660, 0, true},
    };
    // key_file_refusal returns null for an acceptable file. The last argument is the user's own
    // id, so 0640 is refused for owner 1000 but accepted for owner 0.
    for (const Case& c : cases)
        EXPECT_EQ(pc::serve::key_file_refusal(c.mode, c.owner, 1000) != nullptr, c.refused)
            << std::oct << c.mode << " owned by " << std::dec << c.owner;
}

TEST(ServeAccess, ListenAddresses) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        unsigned port;
        // True when the host is a name and not a numeric address; rows that leave it out expect
        // false.
        bool name = false;
    };
    const Case cases[] = {
        {"127.0.0.1:8080", true, "127.0.0.1", 8080},
        {"0.0.0.0:0", true, "0.0.0.0", 0},
        {"[::1]:65535", true, "::1", 65535},
        {"[::]:80", true, "::", 80},
        {"::1:80", false, "", 0},
        {"localhost:80", true, "localhost", 80, true},
        {"pc-1.home.example:8080", true, "pc-1.home.example", 8080, true},
        {"300.1.1.1:80", false, "", 0},
        {"-pc.example:80", false, "", 0},
        {"pc-.example:80", false, "", 0},
        {"pc..example:80", false, "", 0},
        {"pc_1:80", false, "", 0},
        {"evil.example/x:80", false, "", 0},
        {"127.0.0.1:65536", false, "", 0},
        {"127.0.0.1:", false, "", 0},
        {"127.0.0.1:8o", false, "", 0},
        {"127.0.0.1", false, "", 0},
        {":80", false, "", 0},
        {"[127.0.0.1]:80", false, "", 0},
    };
    for (const Case& c : cases) {
        auto got = pc::serve::parse_listen(c.text);
        ASSERT_EQ(got.has_value(), c.ok) << c.text;
        if (!got) continue;
        EXPECT_EQ(got->host, c.host) << c.text;
        EXPECT_EQ(got->port, c.port) << c.text;
        EXPECT_EQ(got->name, c.name) << c.text;
    }
    // The brackets that parse_listen removed come back here, and the port is written even when it
    // is 80.
    EXPECT_EQ(pc::serve::page_address("::1", 80, "ab", false), "http://[::1]:80/ab/");
    EXPECT_EQ(pc::serve::page_address("10.0.0.2", 8080, "ab", false), "http://10.0.0.2:8080/ab/");
    EXPECT_EQ(pc::serve::page_address("phone.test", 8443, "ab", true),
              "https://phone.test:8443/ab/");
}

// Against DNS rebinding: a page reached under a name the user never gave is refused.
TEST(ServeAccess, HostMustNameTheListenerOrTheGivenName) {
    // IPv6 entries are listed with their brackets, as they appear in a Host header, unlike the
    // host from parse_listen.
    const std::vector<std::string> names = {"127.0.0.1", "localhost", "[::1]", "pc.example"};
    struct Case {
        const char* host;
        std::uint16_t port;
        bool ok;
    };
    // Letter case is ignored, and a missing port means 80, so a bare address fits a listener on 80
    // but not one on 8080. A listed name must match whole, not as the start of a longer one.
    const Case cases[] = {
        {"127.0.0.1:8080", 8080, true},
        {"LOCALHOST:8080", 8080, true},
        {"[::1]:8080", 8080, true},
        {"pc.example:8080", 8080, true},
        {"127.0.0.1", 80, true},
        {"127.0.0.1", 8080, false},
        {"127.0.0.1:80", 8080, false},
        {"127.0.0.1:", 8080, false},
        {"127.0.0.1:08080x", 8080, false},
        {"evil.example:8080", 8080, false},
        {"pc.example.evil.example:8080", 8080, false},
        {"127.0.0.1.evil.example:8080", 8080, false},
        {"[::1]8080", 8080, false},
        {"[::1", 8080, false},
        {"::1:8080", 8080, false},
        {"", 8080, false},
        {":8080", 8080, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pc::serve::host_allowed(c.host, names, c.port), c.ok) << c.host << " " << c.port;
    // An empty list of names admits nobody.
    EXPECT_FALSE(pc::serve::host_allowed("127.0.0.1:8080", {}, 8080));
}

// Accepts just the form that path_under_token turns down for its missing slash, with or without a
// query.
TEST(ServeAccess, TheBareSecretIsTheAddressWithoutItsSlash) {
    const std::string token = "0123456789abcdef0123456789abcdef";
    EXPECT_TRUE(pc::serve::bare_token("/" + token, token));
    EXPECT_TRUE(pc::serve::bare_token("/" + token + "?a=1", token));
    for (const std::string& t : {"/" + token + "/", "/" + token + "x", "/" + token.substr(1),
                                 std::string("/0123456789abcdef0123456789abcdee"), std::string("/"),
                                 std::string(""), token})
        EXPECT_FALSE(pc::serve::bare_token(t, token)) << t;
    // With an empty secret, "/" alone would otherwise count as a match.
    EXPECT_FALSE(pc::serve::bare_token("/", ""));
}

// 16 bytes are 128 bits: 21 characters of 6 bits and a 22nd carrying the last 2, then "==". The 4
// spare bits must be zero, so an ending in Q (010000) is valid and one in R (010001) is not.
TEST(ServeAccess, WebSocketKeysAreSixteenBytesInBase64) {
    for (const char* good :
         {"dGhlIHNhbXBsZSBub25jZQ==", "AAAAAAAAAAAAAAAAAAAAAA==", "/+/+/+/+/+/+/+/+/+/+/w=="})
        EXPECT_TRUE(pc::serve::websocket_key_valid(good)) << good;
    for (const char* bad : {"", "!!!!", "dGhlIHNhbXBsZSBub25jZQ=", "dGhlIHNhbXBsZSBub25jZQ===",
                            "dGhlIHNhbXBsZSBub25jZR==", "dGhlIHNhbXBsZSBub25j!Q==",
                            "dGhlIHNhbXBsZSBub25jZQ  ", "dGhlIHNhbXBsZSBub25jZQ==x"})
        EXPECT_FALSE(pc::serve::websocket_key_valid(bad)) << bad;
}

} // namespace
