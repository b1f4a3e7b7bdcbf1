// Small language sets for the end-to-end tests: a catalogue, pictures that tell by their
// pixels which language and phrase they are, tiny voice files, the world map and the BGI
// driver files, all written into a scratch work directory.
#pragma once

#include "tests/e2e/harness.h"

#include <string>
#include <vector>

namespace e2e {

inline constexpr int picture_width = 640;
// 32 black rows (where a child's message may land on the first cell rows), a band of 14 rows
// whose white bar is 32 pixels per language mark, then a band of 28 rows whose white bar is
// 8 pixels per phrase number.
inline constexpr int margin_rows = 32;
inline constexpr int mark_rows = 14;
inline constexpr int picture_rows = margin_rows + mark_rows + 28;

// english.qry: each phrase padded with blanks (or cut) to 75 bytes.
std::string catalogue_bytes(const std::vector<std::string>& phrases);
// The phrases "Phrase 1 ..." to "Phrase n ..." of a catalogue of n records.
std::vector<std::string> numbered_phrases(int n);

// The picture of phrase `phrase` of the language with mark `mark` (1, 2, ...), as a TIFF with
// PhotometricInterpretation 0 (white is zero).
std::string phrase_picture(int mark, int phrase);
// The world map: a checkerboard of 8 x 8 pixel squares over 640 x 56 pixels.
std::string world_map_picture();
// A RIFF WAVE file of a few milliseconds of 8-bit sound.
std::string voice_bytes();

// CODE/nCODE.gtd and CODEZ/nCODE.VOC for phrases 1 to `phrases`.
void write_language(const Scratch& s, const std::string& code, int mark, int phrases);
// english.qry, world1.gtd and the driver files.
void write_base(const Scratch& s, const std::vector<std::string>& phrases);

// What the screen shows at the picture's place: the mark and the phrase read back from the
// bars' lengths (0 where no bar is white), and whether the world map's checkerboard is there.
struct PictureSeen {
    int mark = 0;
    int phrase = 0;
    bool world_map = false;
};
PictureSeen picture_seen(const Image& img);

} // namespace e2e
