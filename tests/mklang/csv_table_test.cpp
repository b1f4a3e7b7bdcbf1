// Tables through libcsv: what format_csv writes, parse_csv reads back field for field, and
// what spreadsheet programs write (unquoted fields, blanks, CR LF, LF, a byte-order mark) is
// read as they meant it.
#include "tools/mklang/csv_table.h"

#include <gtest/gtest.h>

using mklang::parse_csv;
using mklang::Row;

TEST(CsvTable, WrittenTablesReadBackAsTheyWere) {
    const std::vector<Row> table = {
        {"phrase", "english", "japanese"},
        {"1", "Hello, \"friend\".", "こんにちは、\n友よ。"},
        {"2", "", "  blanks around  "},
        {"3", "a\r\nb", "#, \"\" and ;"},
    };
    const std::string text = mklang::format_csv(table);
    EXPECT_EQ(text.rfind("\xEF\xBB\xBF\"phrase\",\"english\",\"japanese\"\r\n", 0), 0u) << text;
    std::vector<Row> back;
    std::string error;
    ASSERT_TRUE(parse_csv(text, back, error)) << error;
    std::vector<Row> expected = table;
    expected[3][1] = "a\nb"; // a line break inside a field is one LF
    EXPECT_EQ(back, expected);
}

TEST(CsvTable, WhatSpreadsheetsWriteIsReadAsMeant) {
    struct Case {
        std::string text;
        std::vector<Row> rows;
    } cases[] = {
        {"a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
        {"\xEF\xBB\xBF"
         "a,b\r\nc,d",
         {{"a", "b"}, {"c", "d"}}},
        {" a , b \r\n", {{" a ", " b "}}},
        {"a,,\r\n\r\n,b,\r\n", {{"a", "", ""}, {"", "b", ""}}},
        {"\"x\r\ny\",\"1,2\"\r\n", {{"x\ny", "1,2"}}},
    };
    for (const Case& k : cases) {
        std::vector<Row> rows;
        std::string error;
        EXPECT_TRUE(parse_csv(k.text, rows, error)) << k.text << ": " << error;
        EXPECT_EQ(rows, k.rows) << k.text;
    }
    std::vector<Row> rows;
    std::string error;
    EXPECT_FALSE(parse_csv("a,\"open\r\n", rows, error));
    EXPECT_NE(error.find("row"), std::string::npos) << error;
}

// A cell a spreadsheet would run as a formula gets an apostrophe before it, and only such a
// cell; taking it off gives back every cell as it was, whatever it held.
TEST(CsvTable, FormulaCellsAreGuardedAndComeBackAsTheyWere) {
    struct Case {
        std::string cell;
        std::string guarded;
    } cases[] = {
        {"=HYPERLINK(\"http://example.invalid\",\"x\")",
         "'=HYPERLINK(\"http://example.invalid\",\"x\")"},
        {"@SUM(A1:A9)", "'@SUM(A1:A9)"},
        {"+1", "'+1"},
        {"-1", "'-1"},
        {"\t=1", "'\t=1"},
        {"\r=1", "'\r=1"},
        {"'=1", "''=1"},
        {"''@x", "'''@x"},
        {"'Allo ?", "'Allo ?"},
        {"'", "'"},
        {"''", "''"},
        {"", ""},
        {"a=b", "a=b"},
        {" =1", " =1"},
        {"1-2", "1-2"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(mklang::guard_cell(k.cell), k.guarded) << k.cell;
        EXPECT_EQ(mklang::unguard_cell(mklang::guard_cell(k.cell)), k.cell) << k.cell;
    }
    EXPECT_EQ(mklang::unguard_cell("'=1"), "=1");
    EXPECT_EQ(mklang::unguard_cell("'Allo"), "'Allo") << "an apostrophe before a word stays";
}
