// english.qry: the catalogue as records of exactly 75 bytes in code page 437.
#pragma once

#include "tools/mklang/source.h"

#include <string>

namespace mklang {

constexpr int record_length = 75;

// One phrase as its 75-byte record, blank-padded; false with a reason when a character has no
// code page 437 byte or the phrase is longer than a record.
bool encode_record(const std::string& utf8, std::string& record, std::string& reason);

// All records, record n = phrase n; the error names the source line at fault.
bool encode_catalogue(const Catalogue& catalogue, std::string& bytes, SourceError& error);

} // namespace mklang
