// The sources as one table for translators: a row a phrase, and for every language its
// translation, pronunciation, speech, recording and notes (the comments before the phrase).
//
//   phrase | theme | english | english notes | S | S pronounce | S speak | S record | S notes ...
//
// for each source content/languages/S.txt, in the order of their names. The first row names
// the columns; a row "header" holds each file's header lines (in its english or S column), a
// row "end" what follows its last phrase; without these rows the files keep theirs. An S
// cell left empty is a phrase the language does not have yet.
#pragma once

#include "tools/mklang/source.h"

#include <string>

namespace mklang {

// Writes the table of the sources of `content_dir` into `csv_file`; `report` says what was
// written.
bool export_table(const std::string& content_dir, const std::string& csv_file, std::string& report,
                  std::string& error);

struct ImportOptions {
    bool remove_phrases = false; // a table that ends early removes the phrases after it
    bool remove_columns = false; // a column the table lacks removes what sources hold in it
};

// Writes the sources that the table changes, after checking each of them as a build would
// (fonts, voices, recordings, whether each changed translation fits its picture); nothing is
// written when one is at fault, and the error names the table's row and column. A table
// that would remove phrases or lines without saying so (rows or columns missing) is refused
// unless `options` asks for it. A file whose text stays the same is not touched; the others
// are replaced together or not at all.
bool import_table(const std::string& content_dir, const std::string& csv_file,
                  const ImportOptions& options, std::string& report, std::string& error);

// The table of languages of content/README.md: a row for each language with its code, name,
// source and phrases ("120 of 300 (partial)").
// With `write`, the table goes into the content directory's README.md in place of the one
// under its heading "## The bundled languages".
std::string phrases_cell(const LanguageSource& language);
bool content_status(const std::string& content_dir, bool write, std::string& report,
                    std::string& error);

} // namespace mklang
