// The Console's rules that need no screen: number text, the line-fit rule, the parsing of
// typed lines, the line editor's keys and the listing's entries.
#include "frontend/console/console_state.h"
#include "frontend/console/line_editor.h"
#include "frontend/console/line_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using console::Text;

// List initialization accepts a whole-number constant here only if a float holds it exactly, so
// such rows must stay exact: 12345678 and 16777216 are, as both lie within 2^24.
struct NumberCase {
    float value;
    const char* text;
};

// Write a value as k digits times ten to the e, trailing zeros dropped: fixed notation needs e >=
// -7 and e + k <= 7. So 0.0001234, which is 1234 times 10^-7, stays fixed, while 0.00001234, 1234
// times 10^-8, goes to E notation. Zero and positive values get a blank in the sign's place,
// negative zero included, and no 0 stands before the point.
TEST(NumberText, FixedAndENotationWithSevenDigits) {
    const NumberCase cases[] = {
        {7, " 7"},
        {42, " 42"},
        {-3, "-3"},
        {512, " 512"},
        {1000, " 1000"},
        {0, " 0"},
        {-0.0f, " 0"},
        {1234567, " 1234567"}, // seven digits: all shown
        {1000000, " 1000000"}, // e + k = 7: still fixed
        {9999999, " 9999999"},
        {1e7f, " 1E+07"},            // e + k = 8
        {12345678, " 1.234568E+07"}, // rounded at the 7th digit
        {0.5f, " .5"},
        {1.5f, " 1.5"},
        {0.05f, " .05"},
        {0.0001234f, " .0001234"},
        {0.00001234f, " 1.234E-05"},
        {1e-7f, " .0000001"}, // e = -7, the lower end of fixed notation
        {1.5e-7f, " 1.5E-07"},
        {0.1f, " .1"}, // the float's binary tail is rounded away
        {-2.5f, "-2.5"},
        {1234567.5f, " 1234568"}, // exactly half at the 7th digit: away from zero
        {-1234567.5f, "-1234568"},
        {1234566.5f, " 1234567"}, // halves go up also from an even digit
        {0.01f, " .01"},          // the float is .0099999997...: the carry adds a digit
        {1e-6f, " .000001"},
        {1e11f, " 1E+11"}, // 99999997952
        {16777216, " 1.677722E+07"},
        {3.4028235e38f, " 3.402823E+38"},
        {1e-40f, " 9.999946E-41"}, // a subnormal: 9.99994610...E-41
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The text ends with its last digit. The blank that follows a number on the screen is
        // added later, by the printing call.
        EXPECT_EQ(console::number_text_of(c.value), c.text);
    }
}

// Columns count from 1, and 81 is allowed: it stands for a full row whose break has not happened
// yet.
struct FitCase {
    int column;
    std::size_t length;
    bool breaks;
};

// An item breaks when it is not empty, the column is past 1 and column + length - 1 exceeds 80.
// Three bytes from column 79 would end in column 81 and break; from 78 they end in 80 and stay.
TEST(LineFit, ItemsThatDoNotFitStartOnTheNextRow) {
    const FitCase cases[] = {
        {1, 100, false},                 // from column 1 a long item simply wraps
        {1, 80, false},  {78, 3, false}, // "abc" needs columns 78 to 80: it fits
        {79, 3, true},   {78, 4, true},
        {4, 77, false}, // 75 bytes after " 7 " fit in columns 4 to 78
        {7, 75, true},  // after " 1000 " only 74 cells are left
        {81, 1, true},  // the pending column: any item breaks
        {81, 0, false}, // an empty item never does
        {40, 0, false},  {80, 1, false},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.column << " length " << c.length);
        EXPECT_EQ(console::line_fit_breaks(c.column, c.length), c.breaks);
    }
}

// The value counts only in rows whose status is ok; the 0 in the other rows is a filler that is
// not compared.
struct NumberLine {
    const char* line;
    console::NumberStatus status;
    float value;
};

// Blanks, tabs and line feeds before the number are skipped, and an empty line reads as 0.
// Whatever else is left after the number asks for a redo, and that outranks overflow: 1E39 alone
// overflows, 1E39x is a redo. Too small a number is no error and gives 0. A bare & means octal, so
// &17 is 1 * 8 + 7 = 15.
TEST(LineParser, NumberItems) {
    using console::NumberStatus;
    const NumberLine cases[] = {
        {"12", NumberStatus::ok, 12},
        {"", NumberStatus::ok, 0},
        {"   ", NumberStatus::ok, 0},
        {" \t\n 12  ", NumberStatus::ok, 12},
        {"-3.5", NumberStatus::ok, -3.5f},
        {"+.25", NumberStatus::ok, 0.25f},
        {"12abc", NumberStatus::redo, 0},
        {"1,2", NumberStatus::redo, 0},
        {"12,", NumberStatus::redo, 0},
        {"1 2", NumberStatus::redo, 0},
        {"abc", NumberStatus::redo, 0},
        {"-", NumberStatus::redo, 0},
        {".", NumberStatus::redo, 0},
        {"&H1F", NumberStatus::ok, 31},
        {"&hff", NumberStatus::ok, 255},
        {"&O17", NumberStatus::ok, 15},
        {"&17", NumberStatus::ok, 15},
        {"&18", NumberStatus::redo, 0}, // 8 is no octal digit
        {"&H", NumberStatus::redo, 0},
        {"&HG", NumberStatus::redo, 0},
        {"1E3", NumberStatus::ok, 1000},
        {"1D2", NumberStatus::ok, 100},
        {"2.5e-1", NumberStatus::ok, 0.25f},
        {"1E", NumberStatus::ok, 1},
        {"1E39", NumberStatus::overflow, 0},
        {"-1D40", NumberStatus::overflow, 0},
        {"340282350000000000000000000000000000000", NumberStatus::ok, 3.4028235e38f},
        {"1E-50", NumberStatus::ok, 0},
        {"1E39x", NumberStatus::redo, 0},
    };
    for (const NumberLine& c : cases) {
        SCOPED_TRACE(c.line);
        console::NumberItem item = console::parse_number_item(c.line);
        EXPECT_EQ(item.status, c.status);
        // After a redo or an overflow the item's value is left unspecified here, so callers have
        // to look at the status first.
        if (c.status == NumberStatus::ok) {
            EXPECT_EQ(item.value, c.value);
        }
    }
}

struct TextLine {
    const char* line;
    bool ok;
    const char* text;
};

// A comma outside quotes refuses the whole line, since it would start a second item. Quotes let a
// comma through, and after the closing quote only blanks may follow. Without a closing quote the
// text runs to the end of the line.
TEST(LineParser, TextItems) {
    const TextLine cases[] = {
        {"  japanese  ", true, "japanese"},
        {"", true, ""},
        {"a,b", false, ""},
        {"a,", false, ""},
        {"\"a,b\"", true, "a,b"},
        {"  \"a,b\"   ", true, "a,b"},
        {"\"a,b\"x", false, ""},
        {"\"open to the end", true, "open to the end"},
        {"\t\nFr", true, "Fr"},
        {"two words ", true, "two words"},
        {"a\t", true, "a\t"}, // only blanks are trimmed after an item
    };
    for (const TextLine& c : cases) {
        SCOPED_TRACE(c.line);
        console::TextItem item = console::parse_text_item(c.line);
        EXPECT_EQ(item.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(item.text, c.text);
        }
    }
}

// Keys as the BIOS gives them.
namespace scan = pc::keyboard::scan;
// The casts go through an unsigned byte because char may be signed: a character above 127 would
// otherwise turn negative.
pc::keyboard::Key ch(char c) {
    return {static_cast<std::uint8_t>(c),
            pc::keyboard::scan_for_ascii(static_cast<std::uint8_t>(c))};
}
// An ASCII byte of 0 marks a key that has no character, so the editor must tell these keys apart
// by the scan code alone.
pc::keyboard::Key ext(std::uint8_t code) {
    return {0, code};
}
const pc::keyboard::Key bs = {8, 0x0E}, tab = {9, 0x0F}, esc = {27, 0x01};

// The line, cursor and insert flag are those expected after the last key. The cursor counts from
// 0, so 3 in "abc" is the place behind the last character.
struct EditCase {
    const char* name;
    std::vector<pc::keyboard::Key> keys;
    const char* line;
    std::size_t cursor;
    bool insert;
};

// The loop ends at the terminating zero, so a key with character 0 cannot be made this way; use
// ext for it.
std::vector<pc::keyboard::Key> typed(const char* text) {
    std::vector<pc::keyboard::Key> keys;
    for (const char* p = text; *p; ++p) keys.push_back(ch(*p));
    return keys;
}

// The left list is taken by value and grown, which lets the cases chain typed text and single keys
// with + in the order they are pressed.
std::vector<pc::keyboard::Key> operator+(std::vector<pc::keyboard::Key> a,
                                         const std::vector<pc::keyboard::Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Word moves land on the first letter of a word: in "one two  three" these are 0, 4 and 9, and two
// blanks count as one gap. Tab stops are the multiples of 8, and a Tab writes blanks up to the
// next one: from cursor 1 it overwrites seven characters, so "abcdefghij" keeps only a, i and j.
// The cursor keys and Ctrl-End switch insert off, Del does not.
TEST(LineEditor, EditingKeys) {
    const pc::keyboard::Key home = ext(scan::home), end = ext(scan::end), left = ext(scan::left),
                            right = ext(scan::right), ins = ext(scan::insert), del = ext(scan::del);
    const EditCase cases[] = {
        {"typing", typed("abc"), "abc", 3, false},
        {"overwrite", typed("abcd") + std::vector{home} + typed("XY"), "XYcd", 2, false},
        {"insert", typed("abcd") + std::vector{home, ins} + typed("XY"), "XYabcd", 2, true},
        {"backspace", typed("abc") + std::vector{bs}, "ab", 2, false},
        {"backspace at start takes the character under it", typed("abc") + std::vector{home, bs},
         "bc", 0, false},
        {"backspace on an empty line", {bs}, "", 0, false},
        {"del", typed("abc") + std::vector{left, left, del}, "ac", 1, false},
        {"del at the end", typed("abc") + std::vector{del}, "abc", 3, false},
        {"home and end", typed("abc") + std::vector{home, right, end}, "abc", 3, false},
        {"left stops at the start", typed("ab") + std::vector{left, left, left}, "ab", 0, false},
        {"right stops at the end", typed("ab") + std::vector{right}, "ab", 2, false},
        {"ctrl-left by words", typed("one two  three") + std::vector{ext(scan::ctrl_left)},
         "one two  three", 9, false},
        {"ctrl-left twice",
         typed("one two  three") + std::vector{ext(scan::ctrl_left), ext(scan::ctrl_left)},
         "one two  three", 4, false},
        {"ctrl-right by words",
         typed("one two  three") + std::vector{home, ext(scan::ctrl_right), ext(scan::ctrl_right)},
         "one two  three", 9, false},
        {"ctrl-end", typed("abcdef") + std::vector{home, right, right, ext(scan::ctrl_end)}, "ab",
         2, false},
        {"esc", typed("abc") + std::vector{esc}, "", 0, false},
        {"tab from the start", {tab}, "        ", 8, false},
        {"tab from column 3", typed("abc") + std::vector{tab}, "abc     ", 8, false},
        {"tab from 8 goes to 16", typed("12345678") + std::vector{tab}, "12345678        ", 16,
         false},
        {"tab overwrites", typed("abcdefghij") + std::vector{home, right, tab}, "a       ij", 8,
         false},
        {"ins toggles back", std::vector{ins, ins} + typed("x"), "x", 1, false},
        {"home leaves insert", typed("ab") + std::vector{ins, home} + typed("X"), "Xb", 1, false},
        {"end leaves insert", typed("ab") + std::vector{home, ins, end}, "ab", 2, false},
        {"left leaves insert", typed("ab") + std::vector{ins, left} + typed("X"), "aX", 2, false},
        {"right leaves insert", typed("ab") + std::vector{home, ins, right} + typed("X"), "aX", 2,
         false},
        {"ctrl-left leaves insert", typed("ab") + std::vector{ins, ext(scan::ctrl_left)}, "ab", 0,
         false},
        {"ctrl-right leaves insert", typed("ab") + std::vector{home, ins, ext(scan::ctrl_right)},
         "ab", 2, false},
        {"ctrl-end leaves insert", typed("ab") + std::vector{left, ins, ext(scan::ctrl_end)}, "a",
         1, false},
        {"del keeps insert", typed("ab") + std::vector{home, ins, del}, "b", 0, true},
        {"function keys do nothing", typed("ab") + std::vector{ext(scan::f1), ext(scan::f12)}, "ab",
         2, false},
        {"control characters are typed", {ch('\n')}, "\n", 1, false},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new editor for each case starts empty and in overwrite mode; an insert flag kept from
        // the case before would change the result.
        console::LineEditor e;
        for (pc::keyboard::Key k : c.keys) console::edit_key(e, k);
        EXPECT_EQ(e.line, c.line);
        EXPECT_EQ(e.cursor, c.cursor);
        EXPECT_EQ(e.insert, c.insert);
    }
}

// One editor takes the whole sequence, so the check of the line at the end also shows that none of
// the keys after the first altered the text. Function keys pass silently, while other keys without
// a use here beep.
TEST(LineEditor, OutcomesOfKeys) {
    using console::EditOutcome;
    console::LineEditor e;
    EXPECT_EQ(console::edit_key(e, ch('a')), EditOutcome::edited);
    EXPECT_EQ(console::edit_key(e, ext(scan::f1)), EditOutcome::ignored);
    EXPECT_EQ(console::edit_key(e, ext(scan::f11)), EditOutcome::ignored);
    EXPECT_EQ(console::edit_key(e, ext(0x5E)), EditOutcome::ignored); // Ctrl-F1
    EXPECT_EQ(console::edit_key(e, ext(scan::up)), EditOutcome::beep);
    EXPECT_EQ(console::edit_key(e, ext(scan::down)), EditOutcome::beep);
    EXPECT_EQ(console::edit_key(e, ext(scan::page_up)), EditOutcome::beep);
    EXPECT_EQ(console::edit_key(e, ext(0x1E)), EditOutcome::beep); // Alt-A
    // Enter comes as character 13 and ends the edit without being stored, unlike the line feed,
    // character 10, which is typed into the line.
    EXPECT_EQ(console::edit_key(e, {13, 0x1C}), EditOutcome::enter);
    EXPECT_EQ(console::edit_key(e, {3, 0x2E}), EditOutcome::stop);
    EXPECT_EQ(console::edit_key(e, pc::keyboard::ctrl_break), EditOutcome::stop);
    EXPECT_EQ(e.line, "a");
}

TEST(LineEditor, AtMost255Characters) {
    using console::EditOutcome;
    console::LineEditor e;
    // The assertion stops the test at the first refused key, since the checks below make sense
    // only on a full line.
    for (int i = 0; i < 255; ++i) ASSERT_EQ(console::edit_key(e, ch('x')), EditOutcome::edited);
    EXPECT_EQ(console::edit_key(e, ch('y')), EditOutcome::beep);
    EXPECT_EQ(e.line, Text(255, 'x'));
    // Overwriting inside a full line is no growth; inserting is.
    console::edit_key(e, ext(scan::home));
    // Home put the cursor on the first x, and overwriting swaps it for y, so the length stays 255.
    EXPECT_EQ(console::edit_key(e, ch('y')), EditOutcome::edited);
    console::edit_key(e, ext(scan::insert));
    // Inserting would make 256 characters. The key must be refused before anything moves, or the
    // last x would be lost.
    EXPECT_EQ(console::edit_key(e, ch('z')), EditOutcome::beep);
    EXPECT_EQ(e.line, "y" + Text(254, 'x'));
    // A Tab that would pass the limit is refused whole.
    console::LineEditor t;
    // The text and cursor are set directly, and must agree: the cursor may not lie beyond the end
    // of the line.
    t.line = Text(250, 'x');
    t.cursor = 250;
    // The next tab stop after 250 is 256, so six blanks would be needed where five fit. None is
    // written, rather than a Tab cut short.
    EXPECT_EQ(console::edit_key(t, tab), EditOutcome::beep);
    EXPECT_EQ(t.line.size(), 250u);
}

// Name and extension take 12 characters: eight for the name, the dot and three more. Six follow
// for the mark, giving 18. The mark appears only when the attribute is exactly 0x10, so 0x11 and
// 0x30 go without it. The names . and .. start in the ninth place, where the dot of a file name
// stands. The size is not shown.
TEST(Listing, EntriesAreEighteenCharacters) {
    struct EntryCase {
        pc::dos::FindEntry entry;
        const char* text;
    };
    const EntryCase cases[] = {
        {{"JAP", 0x10, 0}, "JAP         <DIR> "},
        {{"SAY.EXE", 0x20, 1000}, "SAY     .EXE      "},
        {{"A.B", 0x20, 0}, "A       .B        "},
        {{"FR", 0x11, 0}, "FR                "},  // read-only directory: no <DIR>
        {{"OLD", 0x30, 0}, "OLD               "}, // archived directory
        {{".", 0x10, 0}, "        .   <DIR> "},
        {{"..", 0x10, 0}, "        ..  <DIR> "},
        {{"LONGNAME.TXT", 0x20, 0}, "LONGNAME.TXT      "},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(console::listing_entry(c.entry), c.text);
    }
}

} // namespace
