/*
 * Reads and writes comma-separated tables through libcsv, and marks cells that a spreadsheet would
 * run as formulas. While parse_csv runs, on_field gathers cells into the row of a shared Reading
 * and on_row moves the finished row to the caller's table. Neither parse_csv nor format_csv guards
 * or unguards cells, so that is left to the caller.
 */
#include "tools/mklang/csv_table.h"

#include <csv.h>

namespace mklang {
namespace {

struct Reading {
    std::vector<Row>* rows;
    Row row;
};

void on_field(void* data, std::size_t length, void* reading) {
    auto* r = static_cast<Reading*>(reading);
    std::string field(static_cast<const char*>(data), length);
    // Line breaks inside a field come as CR LF from some programs: one LF each.
    std::string clean;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\r') {
            clean += '\n';
            if (i + 1 < field.size() && field[i + 1] == '\n') ++i;
        } else {
            clean += field[i];
        }
    }
    r->row.push_back(std::move(clean));
}

void on_row(int, void* reading) {
    auto* r = static_cast<Reading*>(reading);
    r->rows->push_back(std::move(r->row));
    // A moved-from vector has no promised content, so it is emptied before the next row.
    r->row.clear();
}

// Blanks around an unquoted field are part of it.
int no_space(unsigned char) {
    return 0;
}

bool formula_start(char c) {
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

// Apostrophes, then a character that starts a formula; `at_least` apostrophes.
bool looks_guarded(const std::string& cell, std::size_t at_least) {
    std::size_t quotes = cell.find_first_not_of('\'');
    if (quotes == std::string::npos) return false;
    return quotes >= at_least && formula_start(cell[quotes]);
}

} // namespace

// "=1" becomes "'=1" and "'=1" becomes "''=1", while "'tis" and a cell of apostrophes alone stay
// unchanged.
std::string guard_cell(const std::string& cell) {
    return looks_guarded(cell, 0) ? "'" + cell : cell;
}

// At least one apostrophe is needed: "'=1" gives "=1", but a bare "=1" is left alone.
std::string unguard_cell(const std::string& cell) {
    return looks_guarded(cell, 1) ? cell.substr(1) : cell;
}

bool parse_csv(const std::string& text, std::vector<Row>& rows, std::string& error) {
    rows.clear();
    std::string_view input = text;
    if (input.starts_with("\xEF\xBB\xBF")) input.remove_prefix(3);
    csv_parser parser;
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0) {
        error = "cannot start the CSV reader";
        return false;
    }
    csv_set_space_func(&parser, no_space);
    Reading reading{&rows, {}};
    // csv_parse returns less than the input size when it stops at an error. csv_fini delivers a
    // last row that has no line end, and in strict mode fails on a quote still open.
    bool ok = csv_parse(&parser, input.data(), input.size(), on_field, on_row, &reading) ==
                  input.size() &&
              csv_fini(&parser, on_field, on_row, &reading) == 0;
    if (!ok) {
        // Where the reader stopped, as a row number, for a person to find it.
        error = std::string(csv_strerror(csv_error(&parser))) + " near row " +
                std::to_string(rows.size() + 1);
    }
    csv_free(&parser);
    return ok;
}

std::string format_csv(const std::vector<Row>& rows) {
    std::string out = "\xEF\xBB\xBF";
    for (const Row& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i) out += ',';
            const std::string& field = row[i];
            // Room for the worst case, every character a doubled quote, plus the two outer quotes:
            // a"b gets 8 bytes and uses 6.
            std::string quoted(field.size() * 2 + 2, '\0');
            quoted.resize(csv_write(quoted.data(), quoted.size(), field.data(), field.size()));
            out += quoted;
        }
        out += "\r\n";
    }
    return out;
}

} // namespace mklang
