// A picture that mklang wrote, shown by ridireri, lies in video memory bit for bit as mklang
// drew it: compared with the PNG copy that mklang writes beside it.
#include "tests/mklang/fixture.h"
#include "tests/viewer/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

TEST(Viewer, ShowsMklangsPicturesBitForBit) {
    mtest::Content c;
    ASSERT_EQ(c.build({"--png", c.png, "--no-voices"}).status, 0);
    struct Case {
        const char* card;
        const char* file; // below the set
        const char* png;
    } cases[] = {
        {"vga", "FRE/2FRE.gtd", "2FRE.png"},
        {"ega", "GRE/1GRE.gtd", "1GRE.png"},
        {"ega", "world1.gtd", "world1.png"},
    };
    for (const Case& k : cases) {
        vtest::Scratch s(k.card);
        std::filesystem::path target = std::filesystem::path(s.dir) / k.file;
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(c.out + "/" + k.file, target);
        std::string name = std::string(".\\") + k.file;
        std::replace(name.begin(), name.end(), '/', '\\');
        vtest::Ran r = s.ridireri({name});
        ASSERT_EQ(r.status, 0) << r.out;
        int width = 0, height = 0;
        std::string expected = mtest::png_bits(c.png + "/" + k.png, width, height);
        ASSERT_EQ(width, 640) << k.png;
        std::string shown = s.peek(0xA000, 0, static_cast<std::uint32_t>(expected.size()));
        EXPECT_TRUE(shown == expected) << k.file << " on " << k.card;
        EXPECT_NE(expected.find_first_not_of('\0'), std::string::npos) << "the picture has ink";
    }
}
