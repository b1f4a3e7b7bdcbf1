/*
 * Lays the language sources out as a CSV table with a row for each phrase number, and keeps the
 * table of languages in README.md up to date. For the export, read_sheet loads and splits the
 * files, by_number indexes their blocks, and export_table fills the rows from those indexes. The
 * indexes point into the Sheet, so it has to stay alive and unchanged while they are used.
 * content_status works from read_content instead and rewrites the README only when its text would
 * change.
 */
#include "tools/mklang/spreadsheet.h"

#include "tools/mklang/build_set.h"
#include "tools/mklang/catalogue.h"
#include "tools/mklang/csv_table.h"
#include "tools/mklang/phrasebook.h"
#include "tools/mklang/progress.h"
#include "tools/mklang/replace_files.h"
#include "tools/mklang/source.h"
#include "tools/mklang/source_layout.h"
#include "tools/mklang/table_columns.h"
#include "tools/mklang/tiff_writer.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace mklang {
namespace {

// Both maps are keyed by the entries of `stems`, and that vector alone decides the order of the
// language columns.
struct Sheet {
    std::string english_text;
    SourceLayout english;
    std::vector<std::string> stems; // languages/STEM.txt, sorted
    std::map<std::string, SourceLayout> languages;
    std::map<std::string, std::string> texts;
};

bool read_text(const std::string& path, std::string& text, std::string& error) {
    SourceError e;
    if (!read_file_text(path, text, e)) {
        error = error_text(e);
        return false;
    }
    return true;
}

bool read_sheet(const fs::path& content, Sheet& sheet, std::string& error) {
    if (!read_text((content / "english.txt").string(), sheet.english_text, error)) return false;
    sheet.english = split_source(sheet.english_text);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(content / "languages", ec))
        if (entry.is_regular_file() && entry.path().extension() == ".txt")
            sheet.stems.push_back(entry.path().stem().string());
    // A directory is listed in no particular order; sorting gives the same columns on each export.
    std::sort(sheet.stems.begin(), sheet.stems.end());
    for (const std::string& stem : sheet.stems) {
        std::string text;
        if (!read_text((content / "languages" / (stem + ".txt")).string(), text, error))
            return false;
        sheet.texts[stem] = text;
        sheet.languages[stem] = split_source(text);
    }
    return true;
}

// Maps phrase numbers to blocks owned by `layout`. When a number occurs twice, the first block
// stays in the map and the second is reported. Only the first fault is kept, so `error` has to be
// empty on entry, and the caller learns of a fault from `error`, not from the result.
std::map<int, const Block*> by_number(const SourceLayout& layout, const std::string& file,
                                      std::string& error) {
    std::map<int, const Block*> blocks;
    for (const Block& b : layout.blocks)
        if (!blocks.emplace(b.number, &b).second && error.empty())
            error = file + ": phrase " + std::to_string(b.number) + " is there twice";
    return blocks;
}

} // namespace

bool export_table(const std::string& content_dir, const std::string& csv_file, std::string& report,
                  std::string& error) {
    const fs::path content(content_dir);
    Sheet sheet;
    if (!read_sheet(content, sheet, error)) return false;
    auto english = by_number(sheet.english, "english.txt", error);
    // This is the highest number, not the number of blocks: the map is ordered, so its last key is
    // the greatest. English phrases 1, 2 and 5 give 5, and rows 3 and 4 are still written, with
    // their English cells empty.
    int phrases = english.empty() ? 0 : english.rbegin()->first;
    std::map<std::string, std::map<int, const Block*>> languages;
    for (const std::string& stem : sheet.stems) {
        languages[stem] = by_number(sheet.languages[stem], "languages/" + stem + ".txt", error);
        for (const auto& [n, b] : languages[stem])
            if ((n < 1 || n > phrases) && error.empty())
                error = "languages/" + stem + ".txt: phrase " + std::to_string(n) +
                        " is not in the catalogue";
    }
    // by_number and the range test above only record a fault, so this one test covers all the
    // files before any row is built.
    if (!error.empty()) return false;

    std::vector<Row> rows;
    Row names = {"phrase", "theme", "english", "english notes"};
    for (const std::string& stem : sheet.stems)
        for (const char* f : column_fields) names.push_back(stem + f);
    rows.push_back(names);
    const std::size_t width = names.size();
    // Finds the column by its name, so callers need no offsets. The name must be one of those put
    // into `names` above: for an unknown one the index would be the row's width, one past its last
    // cell.
    auto put = [&](Row& row, const std::string& stem, int field, const std::string& value) {
        auto at = std::find(names.begin(), names.end(), stem + column_fields[field]);
        row[static_cast<std::size_t>(at - names.begin())] = value;
    };
    // These two rows carry the text of each file that belongs to no phrase. English goes into
    // column 2, a language into its field 0, the same columns that hold the phrase texts.
    Row header(width), end(width);
    header[0] = "header";
    end[0] = "end";
    header[2] = join_cell(sheet.english.header);
    end[2] = join_cell(sheet.english.end);
    for (const std::string& stem : sheet.stems) {
        put(header, stem, 0, join_cell(sheet.languages[stem].header));
        put(end, stem, 0, join_cell(sheet.languages[stem].end));
    }
    rows.push_back(header);
    for (int n = 1; n <= phrases; ++n) {
        Row row(width);
        row[0] = std::to_string(n);
        if (auto it = english.find(n); it != english.end()) {
            row[1] = it->second->theme;
            row[2] = it->second->text;
            row[3] = join_cell(it->second->notes);
        }
        for (const std::string& stem : sheet.stems) {
            auto it = languages[stem].find(n);
            // Leaves all the cells of this language empty, which is how the table shows a phrase
            // not yet translated.
            if (it == languages[stem].end()) continue;
            const Block& b = *it->second;
            put(row, stem, 0, b.text);
            put(row, stem, 1, b.pronounce);
            put(row, stem, 2, b.speak);
            put(row, stem, 3, b.record);
            put(row, stem, 4, join_cell(b.notes));
            put(row, stem, field_accept, join_cell(b.accept));
        }
        rows.push_back(row);
    }
    rows.push_back(end);
    // Cells are guarded last, when every value is in place. `names` was copied into `rows`, so the
    // names that `put` searched stayed as they were built.
    for (Row& row : rows)
        for (std::string& cell : row) cell = guard_cell(cell);
    if (!write_file(csv_file, format_csv(rows), error)) return false;
    report = "mklang: " + counted(phrases, "phrase", "phrases") + " in " +
             counted(static_cast<int>(sheet.stems.size()), "language", "languages") + " into " +
             csv_file + "\n";
    return true;
}

std::string phrases_cell(const LanguageSource& language) {
    const int have = static_cast<int>(language.translations.size());
    return std::to_string(have) + " of " + std::to_string(language.phrases) +
           (have < language.phrases ? " (partial)" : "");
}

namespace {

// README.md with the table under "## The bundled languages" replaced by `table`.
bool with_table(const std::string& readme, const std::string& table, std::string& out,
                std::string& error) {
    const std::string heading = "## The bundled languages\n";
    std::size_t at = readme.find(heading);
    // The heading must start a line. "### The bundled languages" contains the same text from its
    // second character on, and is refused because a '#' and not a newline comes before it.
    if (at == std::string::npos || (at > 0 && readme[at - 1] != '\n')) {
        error = "no heading \"## The bundled languages\" to put the table under";
        return false;
    }
    // The search starts at the heading's own final newline, hence the - 1, so that a table on the
    // very next line is found too. With the heading at 0 and 25 characters long, it starts at 24.
    at = readme.find("\n|", at + heading.size() - 1);
    const std::size_t next_heading = readme.find("\n#", at + heading.size());
    if (at == std::string::npos || (next_heading != std::string::npos && at > next_heading)) {
        error = "no table under \"## The bundled languages\"";
        return false;
    }
    // Steps past the newline to the first bar, so the newline stays in the part copied before the
    // table.
    ++at;
    std::size_t end = at;
    // Takes in whole lines for as long as they begin with a bar. A last line without a newline
    // ends the table at the end of the text.
    while (end < readme.size() && readme[end] == '|') {
        std::size_t eol = readme.find('\n', end);
        end = eol == std::string::npos ? readme.size() : eol + 1;
    }
    out = readme.substr(0, at) + table + readme.substr(end);
    return true;
}

} // namespace

bool content_status(const std::string& content_dir, bool write, std::string& report,
                    std::string& error) {
    Sources sources;
    if (!read_content(content_dir, {}, sources, error)) return false;
    std::string table = "| code | language | source | phrases |\n|---|---|---|---|\n";
    for (const LanguageSource& language : sources.languages)
        table += "| " + language.code + " | " + display_name(language.name) + " | `" +
                 fs::path(language.file).filename().string() + "` | " + phrases_cell(language) +
                 " |\n";
    // Without `write` the table itself is the report, and README.md is not even read.
    if (!write) {
        report += table;
        return true;
    }
    const std::string readme = (fs::path(content_dir) / "README.md").string();
    std::string text, updated;
    if (!read_text(readme, text, error)) return false;
    if (!with_table(text, table, updated, error)) {
        // with_table sees only text, so the file's name is added to its message here.
        error = readme + ": " + error;
        return false;
    }
    if (updated == text) {
        report += "mklang: " + readme + " lists the " +
                  counted(static_cast<int>(sources.languages.size()), "language", "languages") +
                  " already\n";
        return true;
    }
    if (!replace_files({{readme, updated}}, error)) return false;
    report += "mklang: wrote the table of " +
              counted(static_cast<int>(sources.languages.size()), "language", "languages") +
              " into " + readme + "\n";
    return true;
}

} // namespace mklang
