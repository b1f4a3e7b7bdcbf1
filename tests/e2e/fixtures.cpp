/*
 * Builds test files as byte strings, writes them into a scratch directory, and reads the pictures
 * back from a screen image. phrase_picture turns two numbers into bar lengths and picture_seen
 * divides the measured lengths by the same scale, so a change to the bars or to the layout
 * constants must keep both in step.
 */
#include "tests/e2e/fixtures.h"

#include "pc/bgi/bgi.h"
#include "tests/viewer/tiff_writer.h"

#include <stdexcept>

namespace e2e {

namespace {

constexpr int bytes_per_row = picture_width / 8;

std::string text_of(const tiffw::Bytes& b) {
    return std::string(b.begin(), b.end());
}

// `white` holds one bit a pixel, a set bit white; the file stores white as zero.
std::string white_is_zero(std::uint16_t width, std::uint16_t length, tiffw::Bytes white) {
    // Flips its own copy, so the caller's rows keep white as set bits.
    for (std::uint8_t& b : white) b = static_cast<std::uint8_t>(~b);
    tiffw::Layout layout;
    layout.photometric = 0;
    return text_of(tiffw::picture_file(width, length, white, layout));
}

bool white(std::uint32_t pixel) {
    // One byte of the pixel is enough to tell black from white.
    return (pixel & 0xFF) >= 0x80;
}

// Length in pixels of the white run that starts at the left of row y.
int bar_length(const Image& img, int y) {
    int x = 0;
    while (x < img.width && white(img.at(x, y))) ++x;
    return x;
}

} // namespace

std::string catalogue_bytes(const std::vector<std::string>& phrases) {
    std::string out;
    for (std::string p : phrases) {
        // No separator follows a record, so phrase n starts at byte (n - 1) * 75.
        p.resize(75, ' ');
        out += p;
    }
    return out;
}

std::vector<std::string> numbered_phrases(int n) {
    std::vector<std::string> out;
    for (int i = 1; i <= n; ++i)
        out.push_back("Phrase " + std::to_string(i) + " of the test catalogue, in English.");
    return out;
}

std::string phrase_picture(int mark, int phrase) {
    // A row has 80 bytes, so marks go up to 20 and phrases up to 80.
    if (mark * 4 > bytes_per_row || phrase > bytes_per_row)
        throw std::invalid_argument("phrase_picture: mark or phrase too large for a bar");
    tiffw::Bytes rows(static_cast<std::size_t>(bytes_per_row * picture_rows), 0);
    for (int y = margin_rows; y < picture_rows; ++y) {
        // Mark 3 fills 12 bytes, 96 pixels, read back as 96 / 32 = 3; phrase 5 fills 5 bytes, 40
        // pixels, read back as 40 / 8 = 5.
        int bar = y < margin_rows + mark_rows ? mark * 4 : phrase;
        for (int x = 0; x < bar; ++x) rows[static_cast<std::size_t>(y * bytes_per_row + x)] = 0xFF;
    }
    return white_is_zero(picture_width, picture_rows, rows);
}

std::string world_map_picture() {
    const int length = 56;
    tiffw::Bytes rows(static_cast<std::size_t>(bytes_per_row * length));
    // One byte is 8 pixels wide and y / 8 changes every 8 rows, which makes the squares; the top
    // left one is black.
    for (int y = 0; y < length; ++y)
        for (int x = 0; x < bytes_per_row; ++x)
            rows[static_cast<std::size_t>(y * bytes_per_row + x)] = ((x + y / 8) % 2) ? 0xFF : 0;
    return white_is_zero(picture_width, length, rows);
}

std::string voice_bytes() {
    const std::uint32_t samples = 80, rate = 8000;
    std::string b;
    // Low byte first, as RIFF needs: 8000 in 4 bytes is 40 1F 00 00 in hex.
    auto le = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
    };
    b += "RIFF";
    // The size leaves out the first 8 bytes: 44 header bytes + 80 samples - 8 = 116.
    le(36 + samples, 4);
    b += "WAVEfmt ";
    le(16, 4);
    le(1, 2); // PCM
    le(1, 2); // mono
    le(rate, 4);
    le(rate, 4); // bytes a second
    le(1, 2);    // bytes a frame
    le(8, 2);    // bits a sample
    b += "data";
    le(samples, 4);
    // A square wave around the 8-bit midpoint 0x80, 8 samples a cycle: 1000 Hz for 10 ms.
    for (std::uint32_t i = 0; i < samples; ++i)
        b.push_back(static_cast<char>(i % 8 < 4 ? 0xA0 : 0x60));
    return b;
}

void write_language(const Scratch& s, const std::string& code, int mark, int phrases) {
    s.dir(code);
    s.dir(code + "Z");
    for (int n = 1; n <= phrases; ++n) {
        std::string name = std::to_string(n) + code;
        s.file(code + "/" + name + ".gtd", phrase_picture(mark, n));
        s.file(code + "Z/" + name + ".VOC", voice_bytes());
    }
}

void write_base(const Scratch& s, const std::vector<std::string>& phrases) {
    // With no phrases the catalogue is not written at all, rather than written empty.
    if (!phrases.empty()) s.file("english.qry", catalogue_bytes(phrases));
    s.file("world1.gtd", world_map_picture());
    std::string error;
    if (!pc::bgi::write_driver_files(s.work(), error))
        throw std::runtime_error("cannot write the driver files: " + error);
}

PictureSeen picture_seen(const Image& img) {
    PictureSeen seen;
    // Too small an image reports nothing seen, which also keeps the fixed sample points below
    // inside it.
    if (img.width < picture_width || img.height < picture_rows) return seen;
    seen.mark = bar_length(img, margin_rows + 2) / 32;
    seen.phrase = bar_length(img, margin_rows + mark_rows + 4) / 8;
    // The checkerboard: squares alternate along the first row and down the first column.
    seen.world_map = true;
    // Samples 2 pixels inside each square, clear of its edges: k = 3 reads pixel 26, which must be
    // white.
    for (int k = 0; k < 6; ++k)
        if (white(img.at(k * 8 + 2, 2)) != (k % 2 == 1) ||
            white(img.at(2, k * 8 + 2)) != (k % 2 == 1))
            seen.world_map = false;
    return seen;
}

} // namespace e2e
