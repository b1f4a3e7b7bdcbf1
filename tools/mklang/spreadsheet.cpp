#include "spreadsheet.h"

#include "build_set.h"
#include "catalogue.h"
#include "csv_table.h"
#include "phrasebook.h"
#include "progress.h"
#include "source.h"
#include "source_layout.h"
#include "tiff_writer.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace mklang {
namespace {

const char* const fields[] = {"", " pronounce", " speak", " record", " notes"};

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

std::map<int, const Block*> by_number(const SourceLayout& layout, const std::string& file,
                                      std::string& error) {
    std::map<int, const Block*> blocks;
    for (const Block& b : layout.blocks)
        if (!blocks.emplace(b.number, &b).second && error.empty())
            error = file + ": phrase " + std::to_string(b.number) + " is there twice";
    return blocks;
}

// A column name of a language: letters, digits, '-' and '_' (it names a file).
bool good_stem(const std::string& stem) {
    return !stem.empty() && std::all_of(stem.begin(), stem.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}

} // namespace

bool export_table(const std::string& content_dir, const std::string& csv_file, std::string& report,
                  std::string& error) {
    const fs::path content(content_dir);
    Sheet sheet;
    if (!read_sheet(content, sheet, error)) return false;
    auto english = by_number(sheet.english, "english.txt", error);
    int phrases = english.empty() ? 0 : english.rbegin()->first;
    std::map<std::string, std::map<int, const Block*>> languages;
    for (const std::string& stem : sheet.stems) {
        languages[stem] = by_number(sheet.languages[stem], "languages/" + stem + ".txt", error);
        for (const auto& [n, b] : languages[stem])
            if ((n < 1 || n > phrases) && error.empty())
                error = "languages/" + stem + ".txt: phrase " + std::to_string(n) +
                        " is not in the catalogue";
    }
    if (!error.empty()) return false;

    std::vector<Row> rows;
    Row names = {"phrase", "theme", "english", "english notes"};
    for (const std::string& stem : sheet.stems)
        for (const char* f : fields) names.push_back(stem + f);
    rows.push_back(names);
    const std::size_t width = names.size();
    auto put = [&](Row& row, const std::string& stem, int field, const std::string& value) {
        auto at = std::find(names.begin(), names.end(), stem + fields[field]);
        row[static_cast<std::size_t>(at - names.begin())] = value;
    };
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
            if (it == languages[stem].end()) continue;
            const Block& b = *it->second;
            put(row, stem, 0, b.text);
            put(row, stem, 1, b.pronounce);
            put(row, stem, 2, b.speak);
            put(row, stem, 3, b.record);
            put(row, stem, 4, join_cell(b.notes));
        }
        rows.push_back(row);
    }
    rows.push_back(end);
    if (!write_file(csv_file, format_csv(rows), error)) return false;
    report = "mklang: " + std::to_string(phrases) + " phrases in " +
             std::to_string(sheet.stems.size()) + " languages into " + csv_file + "\n";
    return true;
}

namespace {

struct Column {
    std::string stem; // "english" for the catalogue's own columns
    int field = 0;    // index into fields; -1 phrase, -2 theme
};

// Which block a line of a composed file belongs to, for errors that name the table's row.
std::string where(const std::string& csv_file, const std::map<int, int>& row_of_phrase,
                  const std::vector<std::pair<int, int>>& first_lines, int line,
                  const std::string& column) {
    int phrase = 0;
    for (const auto& [first, number] : first_lines)
        if (first <= line) phrase = number;
    auto it = row_of_phrase.find(phrase);
    if (line == 0 || it == row_of_phrase.end()) return csv_file + ", column " + column;
    return csv_file + " row " + std::to_string(it->second) + " (phrase " + std::to_string(phrase) +
           "), column " + column;
}

} // namespace

bool import_table(const std::string& content_dir, const std::string& csv_file, std::string& report,
                  std::string& error) {
    const fs::path content(content_dir);
    std::string csv_text;
    std::vector<Row> rows;
    if (!read_text(csv_file, csv_text, error)) return false;
    if (!parse_csv(csv_text, rows, error)) {
        error = csv_file + ": " + error;
        return false;
    }
    if (rows.empty()) {
        error = csv_file + ": no rows";
        return false;
    }
    // The columns, by their names in the first row.
    std::vector<Column> columns;
    std::vector<std::string> stems;
    for (const std::string& raw : rows[0]) {
        std::string name = raw;
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
        Column c;
        if (name == "phrase") {
            c.field = -1;
        } else if (name == "theme") {
            c.field = -2;
        } else {
            for (int f = 4; f >= 0; --f)
                if (f == 0 || name.ends_with(fields[f])) {
                    c.field = f;
                    c.stem = name.substr(0, name.size() - std::string(fields[f]).size());
                    break;
                }
            if (!good_stem(c.stem)) {
                error = csv_file + ": column \"" + name +
                        "\" is not a column mklang knows (phrase, theme, english, or a language "
                        "file's name with \" pronounce\", \" speak\", \" record\", \" notes\")";
                return false;
            }
            if (c.stem != "english" && std::find(stems.begin(), stems.end(), c.stem) == stems.end())
                stems.push_back(c.stem);
        }
        columns.push_back(c);
    }
    auto column_of = [&](const std::string& stem, int field) {
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i].stem == stem && columns[i].field == field) return static_cast<int>(i);
        return -1;
    };
    const int phrase_column = column_of("", -1), english_column = column_of("english", 0);
    if (phrase_column < 0 || english_column < 0) {
        error = csv_file + ": the first row must name the columns \"phrase\" and \"english\"";
        return false;
    }

    // The wanted layouts, from the rows.
    SourceLayout english;
    std::map<std::string, SourceLayout> languages;
    std::map<int, int> row_of_phrase;
    bool has_header = false, has_end = false; // without these rows, the files keep theirs
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const Row& row = rows[r];
        auto cell = [&](int column) {
            return column >= 0 && static_cast<std::size_t>(column) < row.size()
                       ? row[static_cast<std::size_t>(column)]
                       : std::string();
        };
        if (std::all_of(row.begin(), row.end(), [](const std::string& f) { return f.empty(); }))
            continue;
        const std::string label = cell(phrase_column);
        const std::string row_name = csv_file + " row " + std::to_string(r + 1);
        auto lines_of = [&](const std::string& stem) {
            return cell_lines(cell(column_of(stem, 0)));
        };
        if (label == "header" || label == "end") {
            (label == "header" ? has_header : has_end) = true;
            (label == "header" ? english.header : english.end) = lines_of("english");
            for (const std::string& stem : stems)
                (label == "header" ? languages[stem].header : languages[stem].end) = lines_of(stem);
            continue;
        }
        int n = 0;
        if (label.empty() || !std::all_of(label.begin(), label.end(), ::isdigit) ||
            label.size() > 4 || (n = std::stoi(label)) < 1) {
            error = row_name + ": \"" + label + "\" is not a phrase number, \"header\" or \"end\"";
            return false;
        }
        if (!row_of_phrase.emplace(n, static_cast<int>(r + 1)).second) {
            error = row_name + ": phrase " + label + " is there twice";
            return false;
        }
        Block e;
        e.number = n;
        e.text = cell(english_column);
        e.theme = cell(column_of("", -2));
        e.notes = cell_lines(cell(column_of("english", 4)));
        english.blocks.push_back(e);
        for (const std::string& stem : stems) {
            Block b;
            b.number = n;
            b.text = cell(column_of(stem, 0));
            b.pronounce = cell(column_of(stem, 1));
            b.speak = cell(column_of(stem, 2));
            b.record = cell(column_of(stem, 3));
            b.notes = cell_lines(cell(column_of(stem, 4)));
            if (b.text.empty() && (!b.pronounce.empty() || !b.speak.empty() || !b.record.empty())) {
                error = row_name + ", column " + stem +
                        ": a pronunciation, speech or recording "
                        "without a translation";
                return false;
            }
            languages[stem].blocks.push_back(b);
        }
    }
    for (int n = 1; n <= static_cast<int>(row_of_phrase.size()); ++n)
        if (!row_of_phrase.count(n)) {
            error = csv_file + ": no row for phrase " + std::to_string(n);
            return false;
        }

    // The new texts, each checked as mklang reads it, before anything is written.
    std::string ignored;
    std::string english_text;
    {
        SourceLayout old;
        const bool had = read_text((content / "english.txt").string(), english_text, ignored);
        if (had) old = split_source(english_text);
        if (!has_header) english.header = old.header;
        if (!has_end) english.end = old.end;
        std::vector<std::pair<int, int>> first_lines;
        english_text = join_source(english, had ? &old : nullptr, &first_lines);
        Catalogue catalogue;
        SourceError e;
        std::string records;
        if (!parse_catalogue_text((content / "english.txt").string(), english_text, catalogue, e) ||
            !encode_catalogue(catalogue, records, e)) {
            error =
                where(csv_file, row_of_phrase, first_lines, e.line, "english") + ": " + e.message;
            return false;
        }
        std::map<std::string, std::string> texts{{"english.txt", english_text}};
        for (const std::string& stem : stems) {
            const std::string file = (content / "languages" / (stem + ".txt")).string();
            std::string old_text;
            const bool exists = read_text(file, old_text, ignored);
            SourceLayout old_layout = exists ? split_source(old_text) : SourceLayout{};
            if (!has_header) languages[stem].header = old_layout.header;
            if (!has_end) languages[stem].end = old_layout.end;
            first_lines.clear();
            std::string text =
                join_source(languages[stem], exists ? &old_layout : nullptr, &first_lines);
            LanguageSource language;
            if (!parse_language_text(file, text, catalogue, language, e)) {
                error =
                    where(csv_file, row_of_phrase, first_lines, e.line, stem) + ": " + e.message;
                return false;
            }
            texts["languages/" + stem + ".txt"] = text;
        }
        // The sources the table leaves alone must still fit the catalogue it writes.
        std::error_code list_error;
        for (const auto& entry : fs::directory_iterator(content / "languages", list_error)) {
            const std::string stem = entry.path().stem().string();
            if (entry.path().extension() != ".txt" ||
                std::find(stems.begin(), stems.end(), stem) != stems.end())
                continue;
            LanguageSource language;
            if (!parse_language(entry.path().string(), catalogue, language, e)) {
                error = csv_file + " has no column " + stem + ", and with its catalogue " +
                        error_text(e);
                return false;
            }
        }
        int written = 0, same = 0;
        for (const auto& [name, text] : texts) {
            const fs::path path = content / name;
            std::string old_text;
            if (read_text(path.string(), old_text, ignored) && old_text == text) {
                ++same;
                continue;
            }
            fs::create_directories(path.parent_path());
            if (!write_file(path.string() + ".part", text, error)) return false;
            std::error_code ec;
            fs::rename(path.string() + ".part", path, ec);
            if (ec) {
                error = "cannot write " + path.string() + ": " + ec.message();
                return false;
            }
            report += "mklang: wrote " + path.string() + "\n";
            ++written;
        }
        report += "mklang: " + std::to_string(written) + " sources written, " +
                  std::to_string(same) + " unchanged\n";
    }
    return true;
}

std::string phrases_cell(const LanguageSource& language) {
    const int have = static_cast<int>(language.translations.size());
    return std::to_string(have) + " of " + std::to_string(language.phrases) +
           (have < language.phrases ? " (partial)" : "");
}

bool content_status(const std::string& content_dir, std::string& report, std::string& error) {
    Sources sources;
    if (!read_content(content_dir, {}, sources, error)) return false;
    report += "| code | language | source | phrases |\n|---|---|---|---|\n";
    for (const LanguageSource& language : sources.languages)
        report += "| " + language.code + " | " + display_name(language.name) + " | `" +
                  fs::path(language.file).filename().string() + "` | " + phrases_cell(language) +
                  " |\n";
    return true;
}

} // namespace mklang
