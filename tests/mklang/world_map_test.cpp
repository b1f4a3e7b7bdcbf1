// The world map: the land mask's text form, the projection, and the codes placed on it.
#include "tests/mklang/temp_dir.h"
#include "world_map.h"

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
    mtest::TempDir dir;
    LandMask mask;
    SourceError e;
    ASSERT_TRUE(parse_land_mask(dir.write("m.txt", mask_text(3, "0 10 620 10")), mask, e))
        << error_text(e);
    EXPECT_EQ(mask.height, 3);
    EXPECT_EQ(mask.land[0], 1);
    EXPECT_EQ(mask.land[9], 1);
    EXPECT_EQ(mask.land[10], 0);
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
        mtest::TempDir dir;
        LandMask mask;
        SourceError e;
        EXPECT_FALSE(parse_land_mask(dir.write("m.txt", c.text), mask, e)) << c.text;
        EXPECT_EQ(e.line, c.line) << c.text;
    }
}

TEST(LandMask, TheBundledMaskFitsAboveTheFrontEndsPrompt) {
    LandMask mask;
    SourceError e;
    std::string fonts = MKLANG_FONTS;
    std::string file = fonts.substr(0, fonts.rfind('/')) + "/world-land.txt";
    ASSERT_TRUE(parse_land_mask(file, mask, e)) << error_text(e);
    EXPECT_LE(map_top + mask.height, 22 * 14) << "row 23 of 14-line cells starts at line 308";
    double x, y;
    project(mask, 139.7, 35.7, x, y); // Tokyo is on land
    EXPECT_TRUE(
        mask.land[static_cast<std::size_t>(static_cast<int>(y) * 640 + static_cast<int>(x))]);
    project(mask, -30, 0, x, y); // the middle of the Atlantic is not
    EXPECT_FALSE(
        mask.land[static_cast<std::size_t>(static_cast<int>(y) * 640 + static_cast<int>(x))]);
}

TEST(Projection, EdgesAndEquator) {
    LandMask mask;
    mask.width = 640;
    mask.height = 200;
    mask.north = 60;
    mask.south = -60;
    double x, y;
    project(mask, -180, 60, x, y);
    EXPECT_DOUBLE_EQ(x, 0);
    EXPECT_NEAR(y, 0, 1e-9);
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
    Bitmap map = draw_world_map(renderer, mask, {language});
    EXPECT_EQ(map.width, 640);
    EXPECT_EQ(map.height, 350);
    const int x = 320, y = map_top + 100;
    EXPECT_TRUE(map.ink(x, y) && map.ink(x - 1, y - 1) && map.ink(x + 1, y + 1)) << "the spot";
    int label = 0, elsewhere = 0;
    for (int py = 0; py < 350; ++py)
        for (int px = 0; px < 640; ++px) {
            if (!map.ink(px, py) || py < 28) continue; // the title's band
            bool near = px >= x + 6 && px < x + 46 && py >= y - 6 && py < y + 10;
            bool spot = std::abs(px - x) <= 1 && std::abs(py - y) <= 1;
            (near ? label : elsewhere) += !spot;
        }
    EXPECT_GT(label, 20) << "the code is drawn right of the spot";
    EXPECT_EQ(elsewhere, 0);
    close_renderer(renderer);
    free_fonts(fonts);
}
