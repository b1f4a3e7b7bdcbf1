// A small content directory made by a test (three phrases, two languages, the bundled fonts,
// a strip of land), and mklang run on it as a program.
#pragma once

#include "tests/support/scratch_dir.h"
#include "tools/mklang/csv_table.h"

#include <map>
#include <string>
#include <vector>

namespace mtest {

struct Run {
    int status = -1;
    std::string output; // standard output and standard error together
};

// Runs the build's mklang with `args` (its default cache in a scratch directory).
Run run_mklang(const std::vector<std::string>& args);

struct Content {
    Content();
    test_support::ScratchDir dir{test_support::ScratchDir::stay};
    std::string content; // the sources
    std::string out;     // where a build goes
    std::string png;     // where its PNG copies go
    std::string cache;   // the build cache

    // Replaces a source file (a path below `content`).
    void write(const std::string& name, const std::string& text) const;
    Run build(const std::vector<std::string>& extra = {}) const;
};

// ImageWidth and ImageLength of a picture file as mklang writes them (little-endian, SHORT).
struct PictureSize {
    unsigned width = 0;
    unsigned length = 0;
};
PictureSize picture_size(const std::string& gtd);

// A PNG's pixels as rows of bits, a white pixel a set bit (as video memory has them); empty
// when the file cannot be read.
std::string png_bits(const std::string& path, int& width, int& height);

// The rows of a picture file as mklang wrote them, inverted as the viewer inverts
// white-is-zero rows: a set bit is a lit pixel.
std::string shown_rows(const std::string& gtd);

// Every file below `dir` by its relative path, with its bytes.
std::map<std::string, std::string> texts_of(const std::string& dir);

// The rows of a table file (a test failure when it is not CSV), and where a column is.
std::vector<mklang::Row> table_of(const std::string& csv);
std::size_t column_of(const mklang::Row& names, const std::string& name);

extern const char* const french_source;
extern const char* const greek_source;
extern const std::vector<std::string> catalogue_phrases;

} // namespace mtest
