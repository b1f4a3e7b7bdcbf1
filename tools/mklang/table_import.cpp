// mklang import: a translators' table back into the sources. Everything is checked before
// anything is written, and the sources are replaced together or not at all.
#include "tools/mklang/build_set.h"
#include "tools/mklang/catalogue.h"
#include "tools/mklang/csv_table.h"
#include "tools/mklang/fonts.h"
#include "tools/mklang/plan.h"
#include "tools/mklang/progress.h"
#include "tools/mklang/render.h"
#include "tools/mklang/replace_files.h"
#include "tools/mklang/source.h"
#include "tools/mklang/source_layout.h"
#include "tools/mklang/speech_check.h"
#include "tools/mklang/spreadsheet.h"
#include "tools/mklang/table_columns.h"
#include "tools/mklang/voice.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace mklang {
namespace {

// The table as read, and where each of its parts came from, for errors that name the row
// and column a translator sees.
struct Table {
    std::string file;
    // rows[0] holds the column names; the row a translator sees as 5 is rows[4].
    std::vector<Row> rows;
    // One entry for each cell of rows[0], in the same order, so an index here is also an index
    // into a row.
    std::vector<Column> columns;
    std::vector<std::string> stems; // the languages, in the order of their first column
    // Phrase number to row, counted from 1. Once read_rows() has succeeded the keys run from 1
    // without a gap, so the size is also the highest phrase number.
    std::map<int, int> row_of_phrase;
    int header_row = 0; // 0: no "header" row
    int end_row = 0;

    // The index of a column, or -1 when the table lacks it. The columns phrase and theme belong to
    // no language and are looked up with an empty stem.
    int column_of(const std::string& stem, int field) const {
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i].stem == stem && columns[i].field == field) return static_cast<int>(i);
        return -1;
    }
    // Adds the phrase number only when the row is already in row_of_phrase: a row refused for its
    // label, or as the second of the same phrase, is named by its row alone.
    std::string row_name(int row) const {
        for (const auto& [n, r] : row_of_phrase)
            if (r == row)
                return file + " row " + std::to_string(row) + " (phrase " + std::to_string(n) + ")";
        return file + " row " + std::to_string(row);
    }
};

// One source as the table wants it, beside the file as it is.
struct Wanted {
    std::string name; // relative to the content directory
    std::string stem;
    // What the table asks for, with the header and end lines of the old file where the table has
    // no row for them.
    SourceLayout layout;
    bool exists = false;
    // The file's text as read, empty for a new source; comparing it with `text` at the end decides
    // whether the file is written.
    std::string old_text;
    SourceLayout old;
    std::string text;
    // Filled by join_source() together with `text`; where() needs it to lead a line of the text
    // back to a row, so it means nothing before that call.
    std::vector<std::pair<int, int>> first_lines; // the line each phrase begins on, in `text`
};

// Returns false in each case, so that a check can set its error and leave in one statement, or
// stand after || in a condition.
bool fail(std::string& error, const std::string& text) {
    error = text;
    return false;
}

// The row and column of the table where line `line` of a composed source came from.
std::string where(const Table& table, const Wanted& w, int line, const std::string& column) {
    int phrase = 0;
    for (const auto& [first, number] : w.first_lines)
        if (first <= line) phrase = number;
    if (line > 0 && phrase == 0 && table.header_row)
        return table.file + " row " + std::to_string(table.header_row) + " (header), column " +
               column;
    auto it = table.row_of_phrase.find(phrase);
    if (line == 0 || it == table.row_of_phrase.end()) return table.file + ", column " + column;
    return table.row_name(it->second) + ", column " + column;
}

// Fills `columns` and `stems` from the first row, which the caller has made sure is there.
// read_rows() finds its cells through both, so this must run first.
bool read_columns(Table& table, std::string& error) {
    const Row& names = table.rows[0];
    for (std::size_t i = 0; i < names.size(); ++i) {
        Column c;
        if (!column_of_name(names[i], c)) {
            // An unnamed column left empty is what some programs add at the right.
            bool empty = names[i].empty();
            for (const Row& row : table.rows) empty = empty && (i >= row.size() || row[i].empty());
            if (empty)
                c.field = field_phrase - 1;
            else
                return fail(
                    error, table.file + ": column " + std::to_string(i + 1) + " \"" + names[i] +
                               "\" is not a column mklang knows (phrase, theme, english, "
                               "english notes, or a language file's name alone or with "
                               "\" pronounce\", \" speak\", \" record\", \" notes\", \" accept\")");
        }
        for (std::size_t j = 0; j < i; ++j)
            if (table.columns[j].field == c.field && table.columns[j].stem == c.stem &&
                c.field >= field_theme)
                return fail(error, table.file + ": columns " + std::to_string(j + 1) + " and " +
                                       std::to_string(i + 1) + " are both \"" + column_name(c) +
                                       "\": keep one");
        // Any column of a language brings the language in, even "french notes" without "french";
        // check_missing_columns() then refuses to drop the translations an existing file holds,
        // unless removal was asked for.
        if (!c.stem.empty() && c.stem != "english" &&
            std::find(table.stems.begin(), table.stems.end(), c.stem) == table.stems.end())
            table.stems.push_back(c.stem);
        table.columns.push_back(c);
    }
    // Without these two no row could be tied to a phrase and no catalogue composed, so the later
    // code can count on both indexes being valid.
    if (table.column_of("", field_phrase) < 0 || table.column_of("english", field_text) < 0)
        return fail(error, table.file +
                               ": the first row must name the columns \"phrase\" and \"english\"");
    return true;
}

// What a cell may hold: a single line, several free lines (accept), comment lines (notes, end),
// lines that are no phrases (header), or nothing at all.
enum class CellKind { one_line, lines, notes, header, end, none };

// A cell's lines as a source holds them: notes and what follows the last phrase are comment
// or blank lines, header lines are no phrases, a cell of a single-line field has no line
// break, and the header and end rows hold nothing but the files' own lines.
bool check_cell(const Table& table, int row, const Column& column, const std::string& cell,
                CellKind kind, std::string& error) {
    const std::string at = table.row_name(row) + ", column " + column_name(column) + ": ";
    if (kind == CellKind::none)
        return cell.empty() ||
               fail(error, at + "the " + (row == table.header_row ? "header" : "end") +
                               " row holds the files' own lines in the columns english and "
                               "NAME only; this cell would be lost");
    // Line breaks are allowed in every kind but one_line. There a second line would become a line
    // of its own in the source, so the message explains that case apart from other control
    // characters.
    if (std::string control = forbidden_control(cell, kind != CellKind::one_line); !control.empty())
        return fail(error, at + (control == "U+000A" || control == "U+000D"
                                     ? "a line break in a cell whose line in the source is one "
                                       "line; write it on one line"
                                     : "the control character " + control +
                                           " (a source holds none but the tab)"));
    if (kind == CellKind::one_line || kind == CellKind::lines) return true;
    // Blank lines and lines whose first character after blanks is '#' pass for notes, header and
    // end alike. In a header, other lines pass too unless they begin with a digit: "12 x" would be
    // read as phrase 12.
    for (const std::string& line : cell_lines(cell)) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        const bool digit = line[start] >= '0' && line[start] <= '9';
        if (kind == CellKind::header && !digit) continue;
        return fail(error,
                    at + "the line \"" + line + "\" " +
                        (kind == CellKind::header ? "begins with a digit, and would be a phrase"
                                                  : "is not a comment (these lines begin with #)"));
    }
    return true;
}

// The layouts the rows ask for.
bool read_rows(Table& table, SourceLayout& english, std::map<std::string, SourceLayout>& languages,
               std::string& error) {
    // Each row goes through the same steps: its label, its width, its cells, and only then the
    // layouts. An error therefore leaves the layouts partly filled, and the caller must drop them.
    const int phrase_column = table.column_of("", field_phrase);
    const std::size_t width = table.rows[0].size();
    for (std::size_t r = 1; r < table.rows.size(); ++r) {
        const Row& row = table.rows[r];
        const int row_number = static_cast<int>(r + 1);
        // A blank row is skipped before its width is checked, so it may have any number of cells,
        // but it still counts in the row numbers of later errors.
        if (std::all_of(row.begin(), row.end(), [](const std::string& f) { return f.empty(); }))
            continue;
        // Gives an empty string for a column the table lacks (-1) and for a cell beyond a short
        // row. The label is read before the width check and depends on this.
        auto cell = [&](int column) {
            return column >= 0 && static_cast<std::size_t>(column) < row.size()
                       ? row[static_cast<std::size_t>(column)]
                       : std::string();
        };
        const std::string label = cell(phrase_column);
        const bool header = label == "header", end = label == "end";
        int n = 0;
        if (!header && !end) {
            // The order of the tests matters: at most four characters, all of them digits, can
            // neither make stoi throw nor overflow an int. "0" is refused by the last test, while
            // "007" is phrase 7 and clashes with a row labelled "7".
            if (label.empty() || label.size() > 4 ||
                !std::all_of(label.begin(), label.end(),
                             [](char c) { return c >= '0' && c <= '9'; }) ||
                (n = std::stoi(label)) < 1)
                return fail(error, table.row_name(row_number) + ": \"" + label +
                                       "\" is not a phrase number, \"header\" or \"end\"");
            if (!table.row_of_phrase.emplace(n, row_number).second)
                return fail(error,
                            table.row_name(row_number) + ": phrase " + label + " is there twice");
        } else {
            // Row numbers start at 2 here, as row 1 holds the names, so 0 can stand for "not
            // seen". The reference sets header_row or end_row in the table itself, which
            // import_table() later asks whether to keep the files' own lines.
            int& seen = header ? table.header_row : table.end_row;
            if (seen)
                return fail(error, table.row_name(row_number) + ": a second \"" + label +
                                       "\" row (row " + std::to_string(seen) + " is one)");
            seen = row_number;
        }
        // From here on row[i] is valid for each column. The check comes after the label is
        // entered, so that the error can name the phrase.
        if (row.size() != width)
            return fail(error, table.row_name(row_number) + " has " +
                                   counted(static_cast<int>(row.size()), "cell", "cells") +
                                   ", the first row names " +
                                   counted(static_cast<int>(width), "column", "columns"));
        for (std::size_t i = 0; i < width; ++i) {
            const Column& c = table.columns[i];
            if (c.field < field_theme || (c.field == field_phrase)) continue;
            // The text, pronounce, speak, record and theme columns are left as one_line.
            CellKind kind = c.field == field_notes    ? CellKind::notes
                            : c.field == field_accept ? CellKind::lines
                                                      : CellKind::one_line;
            // In these two rows only the text columns, english and NAME, may be filled; a theme or
            // a note there has no place in a layout's header or end.
            if (header || end)
                kind = c.field != field_text ? CellKind::none
                       : header              ? CellKind::header
                                             : CellKind::end;
            if (!check_cell(table, row_number, c, row[i], kind, error)) return false;
        }
        // The header and end rows may stand anywhere in the table: they fill their own part of
        // each layout and add no block.
        if (header || end) {
            (header ? english.header : english.end) =
                cell_lines(cell(table.column_of("english", field_text)));
            for (const std::string& stem : table.stems)
                (header ? languages[stem].header : languages[stem].end) =
                    cell_lines(cell(table.column_of(stem, field_text)));
            continue;
        }
        // Blocks are added in the order of the rows, which need not be that of the phrase numbers;
        // reads_back() sorts them before it compares.
        Block e;
        e.number = n;
        e.text = cell(table.column_of("english", field_text));
        e.theme = cell(table.column_of("", field_theme));
        e.notes = cell_lines(cell(table.column_of("english", field_notes)));
        english.blocks.push_back(e);
        // Each language gets a block for each phrase, even where its cell is empty. A block with
        // empty text means a phrase without a translation, and reads_back() expects no such phrase
        // in the source.
        for (const std::string& stem : table.stems) {
            Block b;
            b.number = n;
            b.text = cell(table.column_of(stem, field_text));
            b.pronounce = cell(table.column_of(stem, field_pronounce));
            b.speak = cell(table.column_of(stem, field_speak));
            b.record = cell(table.column_of(stem, field_record));
            b.notes = cell_lines(cell(table.column_of(stem, field_notes)));
            // An accept line a line of the cell; blank lines are none.
            for (const std::string& line : cell_lines(cell(table.column_of(stem, field_accept))))
                if (line.find_first_not_of(" \t") != std::string::npos) b.accept.push_back(line);
            // (Without the translations' column, the missing column is the error.)
            if (b.text.empty() && table.column_of(stem, field_text) >= 0 &&
                (!b.pronounce.empty() || !b.speak.empty() || !b.record.empty() ||
                 !b.accept.empty()))
                return fail(error, table.row_name(row_number) + ", column " + stem +
                                       ": a pronunciation, speech, recording or accept without "
                                       "a translation");
            languages[stem].blocks.push_back(b);
        }
    }
    // The numbers are distinct and at least 1, so they run without a gap exactly when each of 1 to
    // the row count is there. With rows 1, 2 and 4 the count is 3, and phrase 3 is reported.
    for (int n = 1; n <= static_cast<int>(table.row_of_phrase.size()); ++n)
        if (!table.row_of_phrase.count(n))
            return fail(error, table.file + ": no row for phrase " + std::to_string(n));
    return true;
}

// What a field of a block holds, for the columns a table may leave out.
bool has_field(const Block& b, int field) {
    // Notes made of blank lines only count as none, so leaving out their column loses nothing and
    // is not refused. A field number without a case gives false.
    switch (field) {
    case field_text: return !b.text.empty();
    case field_pronounce: return !b.pronounce.empty();
    case field_speak: return !b.speak.empty();
    case field_record: return !b.record.empty();
    case field_accept: return !b.accept.empty();
    case field_notes:
        return std::any_of(b.notes.begin(), b.notes.end(), [](const std::string& l) {
            return l.find_first_not_of(" \t") != std::string::npos;
        });
    case field_theme: return !b.theme.empty();
    }
    return false;
}

// A column the table lacks would remove what the source holds in it: refused unless asked.
bool check_missing_columns(const Table& table, const Wanted& w, const ImportOptions& options,
                           std::string& error) {
    // A new source has nothing to lose. With removal asked for, the missing columns give empty
    // cells in read_rows(), and these go into the source as they are.
    if (!w.exists || options.remove_columns) return true;
    std::vector<int> fields = {field_text,   field_pronounce, field_speak,
                               field_record, field_notes,     field_accept};
    // The english text column needs no check, as read_columns() insists on it. The theme is kept
    // in the catalogue's blocks, but its column has an empty stem, hence the special case in the
    // lookup below.
    if (w.stem == "english") fields = {field_notes, field_theme};
    for (int field : fields) {
        if (table.column_of(w.stem == "english" && field == field_theme ? "" : w.stem, field) >= 0)
            continue;
        // Counts the phrases that would lose the field and remembers the first: if only phrases 4
        // and 9 have a speak line, count ends at 2 and first is 4.
        int count = 0, first = 0;
        for (const Block& b : w.old.blocks)
            if (has_field(b, field) && ++count == 1) first = b.number;
        if (count == 0) continue;
        const Column c{field == field_theme ? "" : w.stem, field};
        return fail(error, table.file + " has no column \"" + column_name(c) + "\", and " + w.name +
                               " holds " + counted(count, "phrase", "phrases") +
                               " with one (the first is phrase " + std::to_string(first) +
                               "): the import would remove them. Add the column, or import "
                               "with --remove-columns to remove them");
    }
    return true;
}

// The source read back must give what the table says: nothing in a cell may turn into a line
// of another kind.
bool reads_back(const Table& table, const Wanted& w, std::string& error) {
    // Compares the number, text, pronounce, speak, record and accept lines of each phrase. Notes,
    // theme, header and end are not compared here; check_cell() has already limited what lines
    // they can hold.
    const SourceLayout back = split_source(w.text);
    // Blanks around a value do not count as a difference, as composing and splitting a line need
    // not keep them.
    auto trimmed = [](const std::string& s) {
        const std::size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
        return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    };
    // Pointers into w.layout, which is not changed while they are in use; sorting them leaves the
    // blocks themselves in the table's order.
    std::vector<const Block*> wanted;
    for (const Block& b : w.layout.blocks)
        if (!b.text.empty()) wanted.push_back(&b);
    std::sort(wanted.begin(), wanted.end(),
              [](const Block* a, const Block* b) { return a->number < b->number; });
    std::size_t i = 0;
    for (const Block& b : back.blocks) {
        // Null once the source gives more phrases than the table has; the test for it must come
        // first in the condition below, before anything reads through the pointer.
        const Block* want = i < wanted.size() ? wanted[i] : nullptr;
        if (!want || want->number != b.number || trimmed(want->text) != trimmed(b.text) ||
            trimmed(want->pronounce) != trimmed(b.pronounce) ||
            trimmed(want->speak) != trimmed(b.speak) ||
            trimmed(want->record) != trimmed(b.record) || want->accept.size() != b.accept.size() ||
            !std::equal(want->accept.begin(), want->accept.end(), b.accept.begin(),
                        [&](const std::string& x, const std::string& y) {
                            return trimmed(x) == trimmed(y);
                        })) {
            const int number = want ? want->number : b.number;
            auto row = table.row_of_phrase.find(number);
            return fail(error, (row != table.row_of_phrase.end() ? table.row_name(row->second)
                                                                 : table.file) +
                                   ": the cells of phrase " + std::to_string(number) + " in " +
                                   w.name + " would not read back as they are written");
        }
        ++i;
    }
    // The loop ended early: a phrase of the table did not come back as a phrase at all.
    if (i != wanted.size())
        return fail(error, table.file + ": " + w.name + " would not read back as written");
    return true;
}

// What the build would refuse later: a font that fonts.txt lacks, a voice espeak-ng lacks, a
// recording SAY cannot play, a translation too long for its picture.
struct BuildChecks {
    // One object serves all languages of an import. Fonts, renderer and voices are opened when
    // first needed and then shared, and the flags tell the destructor what there is to release.
    FontSet fonts;
    bool fonts_loaded = false;
    Renderer renderer;
    bool renderer_open = false;
    VoiceEngine voices;
    bool voices_tried = false;
    ~BuildChecks() {
        // The renderer was opened on these fonts, so it is closed before they are freed.
        if (renderer_open) close_renderer(renderer);
        if (fonts_loaded) free_fonts(fonts);
    }
};

// True also when the table has no header row, as the layout then carries the old file's header. A
// new source is never the same, so its voice, pictures and speech are all checked.
bool same_header(const Wanted& w) {
    return w.exists && w.old.header == w.layout.header;
}

// Voices that do not open are no error: the import goes on without the voice and speech checks,
// and the report says so.
bool open_voices_once(BuildChecks& checks, std::string& report) {
    if (!checks.voices_tried) {
        std::string reason;
        // Set before the attempt, so that a failure is tried and reported once and not again for
        // each language.
        checks.voices_tried = true;
        if (!open_voices(checks.voices, reason))
            report += "mklang: " + reason + ": the voices are not checked\n";
    }
    return checks.voices.ready;
}

// The speech check of the build over the phrases whose speech the table changes.
bool check_changed_speech(BuildChecks& checks, const Table& table, const Wanted& w,
                          const LanguageSource& language, std::string& report, std::string& error) {
    if (language.voice == "none") return true;
    std::map<int, const Block*> old;
    for (const Block& b : w.old.blocks) old[b.number] = &b;
    // A copy with the same voice and settings but only the phrases to be spoken; the full list
    // stays in `language` for finding the phrase of an error.
    LanguageSource changed = language;
    changed.translations.clear();
    for (const Translation& t : language.translations) {
        const Block* before = old.count(t.number) ? old[t.number] : nullptr;
        const Block* now = nullptr;
        for (const Block& b : w.layout.blocks)
            if (b.number == t.number) now = &b;
        // A changed header puts every phrase in, as does a phrase new to the source. Otherwise
        // text, speak or accept must differ; a changed pronounce alone matters to the picture and
        // not here.
        if (!same_header(w) || !before || !now || before->text != now->text ||
            before->speak != now->speak || before->accept != now->accept)
            changed.translations.push_back(t);
    }
    // With nothing to speak the voices are not even opened, so a table that changes only notes
    // does not bring up their absence in the report.
    if (changed.translations.empty() || !open_voices_once(checks, report)) return true;
    std::vector<LanguageSpeech> results;
    if (!check_speech(checks.voices, {changed}, 1, false, results, error)) return false;
    // A true result from check_speech() does not mean that each phrase passed: the failures are in
    // `results`, and the first one found ends the import.
    for (const LanguageSpeech& r : results) {
        if (r.failures.empty()) continue;
        // "FILE:LINE: what the engine did", for the phrase's row and column.
        const std::string& failure = r.failures.front();
        const std::string prefix = language.file + ":";
        int line = 0;
        std::string message = failure;
        if (failure.starts_with(prefix)) {
            const std::size_t colon = failure.find(": ", prefix.size());
            line = std::atoi(failure.c_str() + prefix.size());
            if (colon != std::string::npos) message = failure.substr(colon + 2);
        }
        // The last translation beginning at or before the line is the one spoken. If it has speech
        // of its own, the speak column is named, as that is the cell to change.
        const Translation* at = nullptr;
        for (const Translation& t : language.translations)
            if (t.line <= line) at = &t;
        const std::string column = at && !at->speech.empty() ? w.stem + " speak" : w.stem;
        return fail(error, where(table, w, line, column) + ": " + message);
    }
    return true;
}

// Checks that need only the parsed source come with those that need fonts, voices or recordings;
// unchanged phrases are passed over where the result cannot have changed through the table.
bool check_as_built(BuildChecks& checks, const fs::path& content, const Table& table,
                    const Wanted& w, const LanguageSource& language, std::string& report,
                    std::string& error) {
    const std::vector<LanguageSource> one = {language};
    SourceError e;
    if (!checks.fonts_loaded) {
        if (!load_fonts((content / "fonts.txt").string(), checks.fonts, e))
            return fail(error, error_text(e));
        checks.fonts_loaded = true;
    }
    if (!check_fonts(checks.fonts, one, e))
        return fail(error, where(table, w, e.line, w.stem) + ": " + e.message);
    // An unchanged header keeps its voice, so only a changed or new one is looked up. If the
    // voices cannot be opened, the check is passed over and not failed.
    if (!same_header(w) && language.voice != "none") {
        if (open_voices_once(checks, report) && !check_voices(checks.voices, one, e))
            return fail(error, where(table, w, e.line, w.stem) + ": " + e.message);
    }
    // The old blocks by phrase number, to find what a translation was before. The pointers are
    // good as long as `w` is not changed.
    std::map<int, const Block*> old;
    for (const Block& b : w.old.blocks) old[b.number] = &b;
    const bool header_same = same_header(w);
    for (const Translation& t : language.translations) {
        const Block* before = old.count(t.number) ? old[t.number] : nullptr;
        std::string reason, bytes;
        auto at = [&](const std::string& column) {
            auto row = table.row_of_phrase.find(t.number);
            return (row != table.row_of_phrase.end() ? table.row_name(row->second) : table.file) +
                   ", column " + column + ": ";
        };
        // Recordings are checked even for unchanged phrases, as the file itself can change or go
        // while the source stays the same. This must stay ahead of the `continue` below. Whichever
        // call fails leaves its words in `reason`.
        if (!t.recording.empty() &&
            (!read_file(t.recording, bytes, reason) || !check_recording(bytes, reason)))
            return fail(error, at(w.stem + " record") + t.recording + " " + reason);
        if (header_same && before && before->text == t.text && before->pronounce == t.pronunciation)
            continue; // drawn as it is by the last build
        // Reached only for a picture that has to be measured, so an import that changes no text or
        // pronunciation under the same header opens no renderer here.
        if (!checks.renderer_open) {
            open_renderer(checks.fonts, checks.renderer);
            checks.renderer_open = true;
        }
        const PictureText picture{t.text, t.pronunciation, language.font, language.latin_font,
                                  language.pango_language};
        if (!picture_fits(checks.renderer, picture, reason))
            return fail(error, at(w.stem) + "phrase " + std::to_string(t.number) + " " + reason +
                                   ": shorten it");
    }
    if (!check_changed_speech(checks, table, w, language, report, error)) return false;
    // A phrase the language lacks shows its words for "not translated yet".
    if (!header_same && static_cast<int>(language.translations.size()) < language.phrases) {
        std::string reason;
        // The loop above may have measured nothing, for instance in a language without
        // translations yet, so the renderer may still be closed.
        if (!checks.renderer_open) {
            open_renderer(checks.fonts, checks.renderer);
            checks.renderer_open = true;
        }
        if (!picture_fits(checks.renderer, missing_picture(language), reason))
            return fail(error, where(table, w, language.not_translated_line, w.stem) +
                                   ": the not-translated words " + reason + ": shorten them");
    }
    return true;
}

} // namespace

// Runs in stages that depend on each other: read the table, build a layout for each source,
// compose the texts, parse and check them, check the other languages, and replace the files last.
// Until that last stage a failure leaves every source untouched.
bool import_table(const std::string& content_dir, const std::string& csv_file,
                  const ImportOptions& options, std::string& report, std::string& error) {
    const fs::path content(content_dir);
    Table table;
    table.file = csv_file;
    std::string csv_text;
    SourceError e;
    if (!read_file_text(csv_file, csv_text, e)) return fail(error, error_text(e));
    if (!parse_csv(csv_text, table.rows, error)) return fail(error, csv_file + ": " + error);
    if (table.rows.empty()) return fail(error, csv_file + ": no rows");
    // Done on the first row too, before read_columns() compares the names, so that every later
    // step sees the cells without their guard.
    for (Row& row : table.rows)
        for (std::string& cell : row) cell = unguard_cell(cell);
    if (!read_columns(table, error)) return false;
    SourceLayout english_layout;
    std::map<std::string, SourceLayout> layouts;
    if (!read_rows(table, english_layout, layouts, error)) return false;

    // The sources to write, each beside the file as it is.
    std::vector<Wanted> wanted;
    // Takes its own copy of the layout and pairs it with the file on disk. A new language has no
    // file yet, so a failed read is no error here: `exists` is false and `old` stays empty.
    auto add = [&](const std::string& name, const std::string& stem, SourceLayout layout) {
        Wanted w;
        w.name = name;
        w.stem = stem;
        w.layout = std::move(layout);
        SourceError ignored;
        w.exists = read_file_text((content / name).string(), w.old_text, ignored);
        if (w.exists) w.old = split_source(w.old_text);
        // Without a "header" or "end" row, the files keep theirs.
        if (!table.header_row) w.layout.header = w.old.header;
        if (!table.end_row) w.layout.end = w.old.end;
        wanted.push_back(std::move(w));
    };
    // English must be added first: the code below takes wanted[0] as the catalogue and starts the
    // languages at index 1.
    add("english.txt", "english", english_layout);
    for (const std::string& stem : table.stems)
        add("languages/" + stem + ".txt", stem, layouts[stem]);

    // Phrases the table lacks at its end would go from every source.
    const int phrases = static_cast<int>(table.row_of_phrase.size());
    // With 120 phrases in english.txt and rows for 118, the message names phrases 119 to 120; with
    // rows for 119 it names phrase 120 alone. Gaps inside the table were refused by read_rows().
    const int had = static_cast<int>(wanted[0].old.blocks.size());
    if (had > phrases && !options.remove_phrases)
        return fail(error, csv_file + " has rows for phrases 1 to " + std::to_string(phrases) +
                               ", english.txt has " + std::to_string(had) +
                               ": the import would remove " +
                               (had == phrases + 1 ? "phrase " + std::to_string(had)
                                                   : "phrases " + std::to_string(phrases + 1) +
                                                         " to " + std::to_string(had)) +
                               " from every source. Add their rows, or import with "
                               "--remove-phrases to remove them");
    // The missing columns are checked on the layouts before any text is composed. join_source()
    // also gets the old layout when there is one, and fills first_lines for the errors of the
    // stages below.
    for (Wanted& w : wanted) {
        if (!check_missing_columns(table, w, options, error)) return false;
        w.text = join_source(w.layout, w.exists ? &w.old : nullptr, &w.first_lines);
        if (!reads_back(table, w, error)) return false;
    }

    // Every source as a build reads it, before anything is written.
    Catalogue catalogue;
    std::string records;
    const std::string english_file = (content / "english.txt").string();
    // Encoding is run for its checks only; `records` is not used afterwards. The catalogue parsed
    // here, from the new text and not from the file, is the one each language is held against.
    if (!parse_catalogue_text(english_file, wanted[0].text, catalogue, e) ||
        !encode_catalogue(catalogue, records, e))
        return fail(error, where(table, wanted[0], e.line, "english") + ": " + e.message);
    BuildChecks checks;
    // Language code to the file that has it, for the languages of the table and then for the
    // others, so that a clash is found across both groups.
    std::map<std::string, std::string> codes;
    for (std::size_t i = 1; i < wanted.size(); ++i) {
        const Wanted& w = wanted[i];
        LanguageSource language;
        if (!parse_language_text((content / w.name).string(), w.text, catalogue, language, e))
            return fail(error, where(table, w, e.line, w.stem) + ": " + e.message);
        if (codes.count(language.code))
            return fail(error, where(table, w, language.font_line ? 1 : 0, w.stem) + ": " +
                                   same_code(language, codes[language.code]));
        codes[language.code] = language.file;
        if (!check_as_built(checks, content, table, w, language, report, error)) return false;
    }
    // The sources the table leaves alone must still fit the catalogue it writes.
    std::error_code list_error;
    std::vector<fs::path> others;
    for (const auto& entry : fs::directory_iterator(content / "languages", list_error))
        if (entry.path().extension() == ".txt" &&
            std::find(table.stems.begin(), table.stems.end(), entry.path().stem().string()) ==
                table.stems.end())
            others.push_back(entry.path());
    // A directory is listed in no fixed order; sorted, the same sources give the same first error
    // on each run.
    std::sort(others.begin(), others.end());
    for (const fs::path& file : others) {
        LanguageSource language;
        // Read from disk, since the import does not write these files, but against the new
        // catalogue. Their errors name no row, as the table has no column for them.
        if (!parse_language(file.string(), catalogue, language, e))
            return fail(error, csv_file + " has no column " + file.stem().string() +
                                   ", and with its catalogue " + error_text(e));
        if (codes.count(language.code))
            return fail(error, same_code(language, codes[language.code]));
        codes[language.code] = language.file;
    }

    // A source whose composed text equals its file is left out, so importing a table without
    // changes writes nothing.
    std::vector<NewFile> changed;
    for (const Wanted& w : wanted)
        if (!w.exists || w.old_text != w.text)
            changed.push_back({(content / w.name).string(), w.text});
    // All changed sources go in one call, so that a catalogue is not replaced without the
    // languages that belong to it. The report lists files only after it has succeeded.
    if (!replace_files(changed, error)) return false;
    for (const NewFile& f : changed) report += "mklang: wrote " + f.path + "\n";
    // With five sources in the table and two of them changed, the last line says two written and
    // three unchanged; languages outside the table are not counted.
    const int written = static_cast<int>(changed.size());
    report += "mklang: " + counted(written, "source", "sources") + " written, " +
              std::to_string(static_cast<int>(wanted.size()) - written) + " unchanged\n";
    return true;
}

} // namespace mklang
