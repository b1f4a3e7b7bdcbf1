// The build cache: a rebuild makes only what a change touches, and leaves every other file
// of the set as it was (the same bytes, the same file); a file changed by hand in the set is
// put right.
#include "tests/mklang/fixture.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sys/stat.h>

namespace fs = std::filesystem;
using test_support::read_file;

namespace {

struct Seen {
    std::string bytes;
    ino_t inode = 0;
    bool operator==(const Seen&) const = default;
};

std::map<std::string, Seen> set_of(const std::string& dir) {
    std::map<std::string, Seen> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file() || e.path().filename() == ".mklang-manifest") continue;
        struct stat st {};
        stat(e.path().c_str(), &st);
        files[fs::relative(e.path(), dir).string()] = {read_file(e.path().string()), st.st_ino};
    }
    return files;
}

std::vector<std::string> changed(const std::map<std::string, Seen>& a,
                                 const std::map<std::string, Seen>& b) {
    std::vector<std::string> names;
    for (const auto& [name, seen] : b)
        if (!a.count(name) || !(a.at(name) == seen)) names.push_back(name);
    for (const auto& [name, seen] : a)
        if (!b.count(name)) names.push_back(name + " (gone)");
    return names;
}

} // namespace

TEST(Cache, OneChangedPhraseMakesOnePictureAndOneVoice) {
    mtest::Content c;
    ASSERT_EQ(c.build().status, 0);
    const std::map<std::string, Seen> first = set_of(c.out);

    // Nothing changed: nothing made, nothing written.
    mtest::Run r = c.build();
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(": 0 made, 12 from the cache, 22 in place"), std::string::npos)
        << r.output;
    EXPECT_EQ(changed(first, set_of(c.out)), std::vector<std::string>{});

    std::string french = mtest::french_source;
    french.replace(french.find("2 Bonjour."), 10, "2 Salut.");
    c.write("languages/french.txt", french);
    r = c.build();
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(": 3 made, 9 from the cache, 18 in place"), std::string::npos)
        << r.output;
    const std::map<std::string, Seen> second = set_of(c.out);
    EXPECT_EQ(changed(first, second),
              (std::vector<std::string>{"FRE/2FRE.gtd", "FRE/2FRE.wds", "FREZ/2FRE.VWV",
                                        "phrasebook/FRE.pdf"}));

    // Back to the first text: all three come from the cache, as they were.
    c.write("languages/french.txt", mtest::french_source);
    r = c.build();
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(": 0 made, 12 from the cache, 18 in place"), std::string::npos)
        << r.output;
    for (const char* name : {"FRE/2FRE.gtd", "FRE/2FRE.wds", "FREZ/2FRE.VWV", "phrasebook/FRE.pdf"})
        EXPECT_EQ(set_of(c.out)[name].bytes, first.at(name).bytes) << name;
}

TEST(Cache, AFileChangedInTheSetIsPutRight) {
    mtest::Content c;
    ASSERT_EQ(c.build().status, 0);
    const std::string picture = c.out + "/GRE/2GRE.gtd";
    const std::string bytes = read_file(picture);
    test_support::ScratchDir other{test_support::ScratchDir::stay};
    other.file("x", "not a picture");
    // In place (same file, new bytes) and replaced by another file.
    { std::ofstream(picture, std::ios::binary | std::ios::trunc) << "scribbled"; }
    fs::copy_file(other.path() + "/x", c.out + "/FRE/3FRE.gtd",
                  fs::copy_options::overwrite_existing);
    mtest::Run r = c.build();
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(read_file(picture), bytes);
    EXPECT_EQ(mtest::picture_size(read_file(c.out + "/FRE/3FRE.gtd")).width, 640u);
    EXPECT_NE(r.output.find(": 0 made, 12 from the cache, 20 in place"), std::string::npos)
        << r.output;
}

// A key holds everything that makes the bytes: the same text in another font is made anew.
TEST(Cache, TheFontIsPartOfTheKey) {
    mtest::Content c;
    ASSERT_EQ(c.build({"--no-voices", "--no-phrasebooks"}).status, 0);
    const std::string before = read_file(c.out + "/GRE/1GRE.gtd");
    std::string greek = mtest::greek_source;
    greek.insert(greek.find("pango"), "latin-font WenQuanYi Micro Hei\n");
    c.write("languages/greek.txt", greek);
    mtest::Run r = c.build({"--no-voices", "--no-phrasebooks"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(": 3 made, 4 from the cache"), std::string::npos) << r.output;
    EXPECT_NE(read_file(c.out + "/GRE/1GRE.gtd"), before);
}
