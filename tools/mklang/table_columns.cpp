/*
 * Turns a name from a table's first row into a field number and a stem, and back: column_name()
 * gives a name that column_of_name() reads as the same column.
 */
#include "tools/mklang/table_columns.h"

#include <algorithm>

namespace mklang {
namespace {

// A language's name in its columns names a file: letters, digits, '-' and '_'.
bool good_stem(const std::string& stem) {
    return !stem.empty() && std::all_of(stem.begin(), stem.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}

} // namespace

bool column_of_name(const std::string& raw, Column& column) {
    std::string name = raw;
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    column = {};
    if (name == "phrase" || name == "theme") {
        column.field = name == "phrase" ? field_phrase : field_theme;
        return true;
    }
    // The empty suffix of field_text fits every name, so it is tried last: "french notes" stops at
    // field_notes with the stem "french", and plain "french" falls through to field_text.
    for (int f = field_accept; f >= field_text; --f) {
        const std::string suffix = column_fields[f];
        if (f != field_text && !name.ends_with(suffix)) continue;
        column.field = f;
        column.stem = name.substr(0, name.size() - suffix.size());
        break;
    }
    // The stem becomes part of a file path in the import, so a dot or a slash is refused here.
    if (!good_stem(column.stem)) return false;
    // The catalogue has its phrase and its notes only.
    return column.stem != "english" || column.field == field_text || column.field == field_notes;
}

std::string column_name(const Column& column) {
    if (column.field == field_phrase) return "phrase";
    if (column.field == field_theme) return "theme";
    return column.stem + column_fields[column.field];
}

} // namespace mklang
