// The world map: the land mask's text form, the projection, and the codes placed on it.
#include "tests/support/scratch_dir.h"
#include "tools/mklang/world_map.h"

#include <gtest/gtest.h>

using namespace mklang;

namespace {

std::string mask_text(int height, const std::string& row) {
    std::string text = "# land\n640 " + std::to_string(height) + " 60 -60\n";
    for (int i = 0; i < height; ++i) text += row + "\n";
    return text;
}

} // namespace

TEST(LandMask, RunsAlternateWaterAndLand) {
    test_support::ScratchDir dir{test_support::ScratchDir::stay};
    LandMask mask;
    SourceError e;
    ASSERT_TRUE(parse_land_mask(dir.file("m.txt", mask_text(3, "0 10 620 10")), mask, e))
        << error_text(e);
    EXPECT_EQ(mask.height, 3);
    // Each row starts with a water run, so the leading 0 lets this one begin with land. The runs
    // 0, 10, 620 and 10 add up to 640: columns 0 to 9 are land, 10 to 629 water and 630 to 639
    // land.
    EXPECT_EQ(mask.land[0], 1);
    EXPECT_EQ(mask.land[9], 1);
    EXPECT_EQ(mask.land[10], 0);
    // Cells are stored row by row, so column 630 of row 2 is index 1910. This checks that the last
    // row was filled too.
    EXPECT_EQ(mask.land[630 + 640 * 2], 1);
}

TEST(LandMask, MalformedMasksNameTheLine) {
    struct Case {
        std::string text;
        int line;
    } cases[] = {
        {mask_text(2, "600"), 3},           {mask_text(2, "600 50"), 3},
        {mask_text(2, "640 x"), 3},         {"320 2 60 -60\n640\n640\n", 1},
        {mask_text(2, "640") + "640\n", 5}, {"640 3 60 -60\n640\n", 2},
    };
    for (const Case& c : cases) {
        test_support::ScratchDir dir{test_support::ScratchDir::stay};
        LandMask mask;
        SourceError e;
        EXPECT_FALSE(parse_land_mask(dir.file("m.txt", c.text), mask, e)) << c.text;
        EXPECT_EQ(e.line, c.line) << c.text;
    }
}

TEST(LandMask, TheBundledMaskFitsAboveTheFrontEndsPrompt) {
    LandMask mask;
    SourceError e;
    std::string fonts = MKLANG_FONTS;
    // The mask lies beside the fonts, so the last part of their path is replaced.
    std::string file = fonts.substr(0, fonts.rfind('/')) + "/world-land.txt";
    ASSERT_TRUE(parse_land_mask(file, mask, e)) << error_text(e);
    EXPECT_LE(map_top + mask.height, 22 * 14) << "row 23 of 14-line cells starts at line 308";
    double x, y;
    project(mask, 139.7, 35.7, x, y); // Tokyo is on land
    // Both coordinates are cut to whole pixels before the index is formed. Multiplying a
    // fractional y by 640 would add part of a row and land in another column.
    EXPECT_TRUE(
        mask.land[static_cast<std::size_t>(static_cast<int>(y) * 640 + static_cast<int>(x))]);
    project(mask, -30, 0, x, y); // the middle of the Atlantic is not
    EXPECT_FALSE(
        mask.land[static_cast<std::size_t>(static_cast<int>(y) * 640 + static_cast<int>(x))]);
}

TEST(Projection, EdgesAndEquator) {
    // Only the size and the latitude bounds are set here; the projection is tested without any
    // land cells.
    LandMask mask;
    mask.width = 640;
    mask.height = 200;
    mask.north = 60;
    mask.south = -60;
    double x, y;
    project(mask, -180, 60, x, y);
    EXPECT_DOUBLE_EQ(x, 0);
    EXPECT_NEAR(y, 0, 1e-9);
    // The far corner projects to the width and height themselves, one past the last column and
    // row, so it must not be used as a cell index.
    project(mask, 180, -60, x, y);
    EXPECT_DOUBLE_EQ(x, 640);
    EXPECT_NEAR(y, 200, 1e-9);
    project(mask, 0, 0, x, y);
    EXPECT_DOUBLE_EQ(x, 320);
    EXPECT_NEAR(y, 100, 1e-9) << "symmetric latitudes put the equator in the middle";
}

TEST(Map, EachPlaceGetsItsSpotAndCode) {
    SourceError e;
    FontSet fonts;
    ASSERT_TRUE(load_fonts(MKLANG_FONTS, fonts, e)) << error_text(e);
    Renderer renderer;
    open_renderer(fonts, renderer);
    LandMask mask;
    mask.width = 640;
    mask.height = 200;
    mask.north = 60;
    mask.south = -60;
    mask.land.assign(640 * 200, 0); // all sea: only the title, spots and labels are drawn
    LanguageSource language;
    language.code = "TST";
    language.places = {{0, 0, 6, -6}};
    Bitmap map;
    std::string error;
    ASSERT_TRUE(draw_world_map(renderer, mask, {language}, map, error)) << error;
    EXPECT_EQ(map.width, 640);
    EXPECT_EQ(map.height, 350);
    // Longitude 0 and latitude 0 fall at (320, 100) of this mask, as in the projection test, and
    // the mask starts map_top lines down the picture.
    const int x = 320, y = map_top + 100;
    EXPECT_TRUE(map.ink(x, y) && map.ink(x - 1, y - 1) && map.ink(x + 1, y + 1)) << "the spot";
    int label = 0, elsewhere = 0;
    for (int py = 0; py < 350; ++py)
        for (int px = 0; px < 640; ++px) {
            if (!map.ink(px, py) || py < 28) continue; // the title's band
            // The label starts at the place's own offset (6, -6) from the spot. The box is 40 by
            // 16 pixels, columns 326 to 365, so that the code fits without its exact width being
            // known.
            bool near = px >= x + 6 && px < x + 46 && py >= y - 6 && py < y + 10;
            // The spot is the 3 by 3 square around the point. Its pixels add 0 to either count, so
            // they do not show up as stray ink.
            bool spot = std::abs(px - x) <= 1 && std::abs(py - y) <= 1;
            (near ? label : elsewhere) += !spot;
        }
    EXPECT_GT(label, 20) << "the code is drawn right of the spot";
    EXPECT_EQ(elsewhere, 0);
    // The renderer was opened on these fonts, so it is closed before they are freed.
    close_renderer(renderer);
    free_fonts(fonts);
}

namespace {

// The offsets run from the spot to the label's top left corner: with the defaults, a label at
// (300, 100) covers columns 306 to 335 and rows 94 to 103. The file and line are what the overlap
// messages quote.
MapLabel label_at(const char* code, int x, int y, bool given, int dx = 6, int dy = -6) {
    MapLabel l;
    l.code = code;
    l.file = std::string(code) + ".txt";
    l.line = 5;
    l.x = x;
    l.y = y;
    l.width = 30; // about what three letters in 13-pixel bold take
    l.height = 10;
    l.dx = dx;
    l.dy = dy;
    l.given = given;
    return l;
}

// Whether a's label or its dark halo lies on b's label or spot (or b's halo or ring on a's
// label).
bool touch(const MapLabel& a, const MapLabel& b) {
    // Right and bottom edges are exclusive, and the first box is grown by one pixel for the halo.
    // A box ending at 336 therefore touches one starting at 336, but not one starting at 337.
    auto near = [](int l1, int t1, int r1, int b1, int l2, int t2, int r2, int b2) {
        return l1 - 1 < r2 && l2 < r1 + 1 && t1 - 1 < b2 && t2 < b1 + 1;
    };
    const int al = a.x + a.dx, at = a.y + a.dy, ar = al + a.width, ab = at + a.height;
    const int bl = b.x + b.dx, bt = b.y + b.dy, br = bl + b.width, bb = bt + b.height;
    return near(al, at, ar, ab, bl, bt, br, bb) || near(bl, bt, br, bb, al, at, ar, ab) ||
           near(al, at, ar, ab, b.x - 1, b.y - 1, b.x + 2, b.y + 2) ||
           near(b.x - 1, b.y - 1, b.x + 2, b.y + 2, al, at, ar, ab);
}

} // namespace

// A new language's code beside another's: a label without offsets moves clear of it, and
// two given ones that touch are named.
TEST(Map, LabelsThatTouchAreMovedOrNamed) {
    // GER's label spans 306 to 336 by 94 to 104. DUT at (296, 104) would span 302 to 332 by 98 to
    // 108, which overlaps: a free DUT moves, a given one is an error. DUT's spot at (320, 98) lies
    // inside GER's label, and moving DUT's label cannot cure that. In the last case sixteen given
    // labels surround one shared spot; they are 10 high and 16 apart, so the 6 rows left between
    // two of them cannot hold another.
    struct Case {
        const char* what;
        std::vector<MapLabel> labels;
        std::string error; // empty: placed, and none touches another
    } cases[] = {
        {"apart", {label_at("GER", 300, 100, true), label_at("DUT", 100, 100, false)}, ""},
        {"a free one on a given one",
         {label_at("GER", 300, 100, true), label_at("DUT", 296, 104, false)},
         ""},
        {"a free one on a free one",
         {label_at("GER", 300, 100, false), label_at("DUT", 302, 101, false)},
         ""},
        {"two given ones",
         {label_at("GER", 300, 100, true), label_at("DUT", 296, 104, true)},
         "the map labels of GER (GER.txt:5) and DUT (DUT.txt:5) overlap"},
        {"a given label over a spot",
         {label_at("GER", 300, 100, true), label_at("DUT", 320, 98, false)},
         "the map labels of GER (GER.txt:5) and DUT (DUT.txt:5) overlap"},
        {"no room left",
         {label_at("AAA", 300, 100, true, -60, -30), label_at("BBB", 300, 100, true, 8, -30),
          label_at("CCC", 300, 100, true, -60, -14), label_at("DDD", 300, 100, true, 8, -14),
          label_at("EEE", 300, 100, true, -60, 2), label_at("FFF", 300, 100, true, 8, 2),
          label_at("GGG", 300, 100, true, -60, 18), label_at("HHH", 300, 100, true, 8, 18),
          label_at("III", 300, 100, true, -26, -30), label_at("JJJ", 300, 100, true, -26, 18),
          label_at("KKK", 300, 100, true, -60, -46), label_at("LLL", 300, 100, true, 8, -46),
          label_at("MMM", 300, 100, true, -26, -46), label_at("NNN", 300, 100, true, -26, 34),
          label_at("OOO", 300, 100, true, -60, 34), label_at("PPP", 300, 100, true, 8, 34),
          label_at("DUT", 300, 100, false)},
         "the map label of DUT (DUT.txt:5) finds no place clear of the others"},
    };
    // The cases are not const because place_labels writes the offsets it chooses into the labels.
    for (Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::string error;
        const bool ok = place_labels(k.labels, error);
        if (!k.error.empty()) {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(k.error), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(ok) << error;
        // Both orders of a pair are needed: touch compares the first label with the second's spot,
        // but not the first's spot with the second label.
        for (std::size_t i = 0; i < k.labels.size(); ++i)
            for (std::size_t j = 0; j < k.labels.size(); ++j)
                if (i != j) {
                    EXPECT_FALSE(touch(k.labels[i], k.labels[j])) << i << " on " << j;
                }
        EXPECT_EQ(k.labels[0].dx, 6) << "a given label or the first free one stays";
    }
}
