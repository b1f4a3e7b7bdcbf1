// The language sets that the build made from content/: every language complete, every
// picture in the area the front end leaves to it, and a voice for every phrase.
#include "tests/mklang/fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

#ifdef MKLANG_DEMO

namespace fs = std::filesystem;

TEST(BundledSets, CompleteInEveryLanguage) {
    const std::string demo = MKLANG_DEMO;
    const std::string qry = mtest::read_file(demo + "/english.qry");
    ASSERT_EQ(qry.size() % 75, 0u);
    const std::size_t phrases = qry.size() / 75;
    EXPECT_GE(phrases, 40u);
    EXPECT_EQ(qry.substr(0, 13), "Do you speak ");
    for (const char* code :
         {"JAP", "FRE", "GER", "SPA", "RUS", "GRE", "ARA", "HIN", "KOR", "CHI"}) {
        std::size_t pictures = 0, voices = 0;
        for (const auto& e : fs::directory_iterator(demo + "/" + code)) {
            ++pictures;
            mtest::PictureSize size = mtest::picture_size(mtest::read_file(e.path().string()));
            EXPECT_EQ(size.width, 640u) << e.path();
            EXPECT_LE(size.length, 154u) << e.path();
        }
        for (const auto& e : fs::directory_iterator(demo + "/" + code + "Z")) {
            ++voices;
            EXPECT_EQ(mtest::read_file(e.path().string()).substr(0, 4), "RIFF") << e.path();
        }
        EXPECT_EQ(pictures, phrases) << code;
        EXPECT_EQ(voices, phrases) << code;
        for (std::size_t n : {std::size_t{1}, phrases}) {
            std::string name = std::to_string(n) + code;
            EXPECT_TRUE(fs::exists(demo + "/" + code + "/" + name + ".gtd")) << name;
            EXPECT_TRUE(fs::exists(demo + "/" + code + "Z/" + name + ".VWV")) << name;
        }
    }
    EXPECT_EQ(mtest::picture_size(mtest::read_file(demo + "/world1.gtd")).length, 350u);
}

#endif
