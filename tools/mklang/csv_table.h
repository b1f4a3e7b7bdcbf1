// Tables as comma-separated values, read and written through libcsv: quoted fields with
// commas, quotes and line breaks, CR LF or LF row ends, and the byte-order mark that
// spreadsheet programs put first.
#pragma once

#include <string>
#include <vector>

namespace mklang {

using Row = std::vector<std::string>;

// Every row of the text, each field as it was meant (quotes undone, blanks kept, line breaks
// inside a field as LF); false with the reason when the text is not CSV.
bool parse_csv(const std::string& text, std::vector<Row>& rows, std::string& error);

// The table as CSV: a byte-order mark (so that spreadsheet programs take it as UTF-8), every
// field quoted, rows ended by CR LF.
std::string format_csv(const std::vector<Row>& rows);

// Spreadsheet programs run a cell that begins with =, +, - or @ (a tab or CR before them
// too) as a formula. guard_cell puts an apostrophe before such a cell, and before one that
// already begins with apostrophes and then one of these; unguard_cell takes exactly one
// off such a cell and leaves every other as it is, so that unguard_cell(guard_cell(x)) == x.
std::string guard_cell(const std::string& cell);
std::string unguard_cell(const std::string& cell);

} // namespace mklang
