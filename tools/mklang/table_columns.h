// The columns of a translators' table, by the names in its first row: "phrase", "theme",
// "english", "english notes", and for each language source languages/NAME.txt the columns
// NAME, "NAME pronounce", "NAME speak", "NAME record", "NAME notes" and "NAME accept".
#pragma once

#include <string>

namespace mklang {

// What follows NAME in the name of each of a language's columns, in the table's order.
inline constexpr const char* column_fields[] = {"",        " pronounce", " speak",
                                                " record", " notes",     " accept"};
constexpr int field_text = 0, field_pronounce = 1, field_speak = 2, field_record = 3,
              field_notes = 4, field_accept = 5;
constexpr int field_phrase = -1, field_theme = -2;

struct Column {
    std::string stem; // the source's file name without .txt; "english" for the catalogue
    int field = 0;    // one of the field_ numbers
};

// The column a name in the first row stands for (blanks after it do not count); false for
// a name that is none of the above ("english pronounce", "../x").
bool column_of_name(const std::string& name, Column& column);

// The name of a column, as the first row gives it.
std::string column_name(const Column& column);

} // namespace mklang
