// The site under /TOKEN/app/: which paths are the site's, which names may be opened, and that
// no name or link reaches a file outside the site's directory.
#include "pc/browser/serve_site.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using pc::serve::SiteRequest;

// Checks the steps from a request path to the bytes of a site file: site_request turns the path
// into a kind and a name, site_name_ok judges the name, site_type picks the media type and
// read_site_file loads the content under a size limit. The later tests share a fixture that builds
// a small site on disk, with links leading inside and outside it, and also check where the site's
// directory is looked for.
TEST(ServeSite, PathsUnderTheSecret) {
    struct Case {
        const char* path;
        SiteRequest::Kind kind;
        const char* name;
    };
    // "app" without its slash is redirected, because a browser would resolve the page's relative
    // links one level too high. A path ending in a slash gets index.html added, and "apps" shows
    // that a shared prefix is not enough.
    const Case cases[] = {
        {"app", SiteRequest::redirect, ""},
        {"app/", SiteRequest::file, "index.html"},
        {"app/sw.js", SiteRequest::file, "sw.js"},
        {"app/lang/FRE.pack", SiteRequest::file, "lang/FRE.pack"},
        {"app/icons/", SiteRequest::file, "icons/index.html"},
        {"", SiteRequest::none, ""},
        {"page.js", SiteRequest::none, ""},
        {"apps", SiteRequest::none, ""},
        {"application/x", SiteRequest::none, ""},
    };
    for (const Case& c : cases) {
        SiteRequest r = pc::serve::site_request(c.path);
        EXPECT_EQ(r.kind, c.kind) << c.path;
        EXPECT_EQ(r.name, c.name) << c.path;
    }
}

TEST(ServeSite, NamesThatMayBeOpened) {
    for (const char* ok : {"index.html", "machine/veldranik.wasm", "lang/FRE.pack", "a-b_c.d"})
        EXPECT_TRUE(pc::serve::site_name_ok(ok)) << ok;
    // A percent sign is refused outright, so an encoded dot or zero byte never counts as a plain
    // name.
    for (const char* bad : {"", "../etc/passwd", "lang/../../x", ".hidden", "lang/.x", "/abs",
                            "a//b", "a/", "a\\b", "a%2e%2e", "a b", "a\nb", "%00"})
        EXPECT_FALSE(pc::serve::site_name_ok(bad)) << bad;
    EXPECT_FALSE(pc::serve::site_name_ok(std::string(256, 'a')));
}

TEST(ServeSite, MediaTypes) {
    EXPECT_STREQ(pc::serve::site_type("machine/SAY.wasm"), "application/wasm");
    EXPECT_STREQ(pc::serve::site_type("site.js"), "text/javascript; charset=utf-8");
    EXPECT_STREQ(pc::serve::site_type("manifest.webmanifest"), "application/manifest+json");
    EXPECT_STREQ(pc::serve::site_type("lang/index.json"), "application/json");
    EXPECT_STREQ(pc::serve::site_type("lang/FRE.pack"), "application/octet-stream");
}

// scratch is declared before top because members are initialised in that order and top takes its
// path from it.
struct SiteDir : ::testing::Test {
    test_support::ScratchDir scratch{test_support::ScratchDir::stay};
    fs::path top = scratch.path(), site;
    void SetUp() override {
        site = top / "site";
        fs::create_directories(site / "lang");
        std::ofstream(site / "index.html") << "<!doctype html>";
        std::ofstream(site / "lang" / "FRE.pack") << std::string(100, 'x');
        std::ofstream(top / "secret.txt") << "outside";
        // One link leaves the site and the other stays inside. Both names look ordinary, so only
        // following the link tells them apart.
        fs::create_symlink(top / "secret.txt", site / "out.txt");
        fs::create_symlink(site / "index.html", site / "in.html");
    }
};

TEST_F(SiteDir, ReadsFilesOfTheSiteOnly) {
    const std::string root = site.string();
    EXPECT_EQ(pc::serve::read_site_file(root, "index.html", 1000), "<!doctype html>");
    EXPECT_EQ(pc::serve::read_site_file(root, "lang/FRE.pack", 1000)->size(), 100u);
    // The file holds 100 bytes, so a limit of 99 refuses it whole and does not cut it short.
    EXPECT_FALSE(pc::serve::read_site_file(root, "lang/FRE.pack", 99)) << "over the limit";
    EXPECT_FALSE(pc::serve::read_site_file(root, "out.txt", 1000)) << "a link out of the site";
    EXPECT_EQ(pc::serve::read_site_file(root, "in.html", 1000), "<!doctype html>");
    EXPECT_FALSE(pc::serve::read_site_file(root, "lang", 1000)) << "a directory";
    EXPECT_FALSE(pc::serve::read_site_file(root, "missing.js", 1000));
    EXPECT_FALSE(pc::serve::read_site_file(root, "../secret.txt", 1000));
    EXPECT_FALSE(pc::serve::read_site_file("", "index.html", 1000)) << "no site";
}

TEST_F(SiteDir, WhereTheSiteIsFound) {
    // A value inherited from the environment could decide the lookups below.
    unsetenv("PCSCREEN_SITE");
    // The given directory is returned as it stands, although the test never creates it.
    EXPECT_EQ(pc::serve::find_site_dir("/given", ""), "/given");
    // Beside the build: EXE_DIR/../../build-web/site with an index.html.
    fs::create_directories(top / "build" / "bin");
    fs::create_directories(top / "build-web");
    fs::create_directory_symlink(site, top / "build-web" / "site");
    std::string exe = (top / "build" / "bin").string();
    // The path comes back with its ".." parts still in it, so the comparison is with the
    // unresolved text.
    EXPECT_EQ(pc::serve::find_site_dir("", exe), exe + "/../../build-web/site");
    EXPECT_EQ(pc::serve::find_site_dir("", (top / "elsewhere").string()), "");
    setenv("PCSCREEN_SITE", "/from/env", 1);
    // The variable wins over the site beside the build, which still exists here.
    EXPECT_EQ(pc::serve::find_site_dir("", exe), "/from/env");
    // The environment belongs to the whole process, so the value would otherwise reach later
    // tests.
    unsetenv("PCSCREEN_SITE");
}

} // namespace
