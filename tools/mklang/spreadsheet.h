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

#include "source.h"

#include <string>

namespace mklang {

// Writes the table of the sources of `content_dir` into `csv_file`; `report` says what was
// written.
bool export_table(const std::string& content_dir, const std::string& csv_file, std::string& report,
                  std::string& error);

// Writes the sources that the table changes, after checking that every one of them is a
// source mklang builds; nothing is written when one is not. A file whose text stays the same
// is not touched.
bool import_table(const std::string& content_dir, const std::string& csv_file, std::string& report,
                  std::string& error);

// The table of languages of content/README.md: a row for each language with its code, name,
// source and phrases ("120 of 300 (partial)").
std::string phrases_cell(const LanguageSource& language);
bool content_status(const std::string& content_dir, std::string& report, std::string& error);

} // namespace mklang
