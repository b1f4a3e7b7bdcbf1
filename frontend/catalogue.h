// The phrase catalogue english.qry: 75-byte records, record n = phrase n, no header. Its
// count, the reading of one phrase, the phrase row on row 16 and the language question that
// stands in for phrase 1.
#pragma once

#include "frontend/state.h"

#include <string_view>

namespace frontend {

inline constexpr std::string_view catalogue_name = "english.qry";
inline constexpr int record_length = 75;

// What the start-up presentation prints in place of record 1 (72 characters).
inline constexpr std::string_view first_phrase_text =
    " Do you speak JAPANESE ?            ( yes  /  no)                       ";

// The two endings of the language question: 47 characters (repeat, change of language) and
// 43 characters (prior).
inline constexpr std::string_view question_suffix_long =
    " ?     ( yes  /   no)                          ";
inline constexpr std::string_view question_suffix_short =
    " ?     ( yes  /   no)                      ";

static_assert(first_phrase_text.size() == 72);
static_assert(question_suffix_long.size() == 47);
static_assert(question_suffix_short.size() == 43);

// Opens english.qry as the record file of channel 1, record_text bound to its buffer.
void open_catalogue(FrontEndState& s);

void count_phrases(FrontEndState& s);

// Opens english.qry on channel 1 with record_text bound and reads record n. The file stays
// open: the presentation that called this closes it after its speech.
void read_phrase(FrontEndState& s, int n);

// n as text without its leading blank: the last 1, 2 or 3 characters for n below 10, below
// 100, or above. This is the only form in which a phrase number enters a file name.
Text phrase_number_text(int n);

// Row 16: the number in the Console's number format, then the text.
void print_phrase_row(int n, const Text& text);

// Row 16 from column 17: the language name and the suffix.
void print_language_question(const FrontEndState& s, std::string_view suffix);

} // namespace frontend
