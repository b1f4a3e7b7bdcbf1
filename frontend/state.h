// The front end's one lasting record: everything a run remembers from one menu key to the
// next. Every operation of the front end reads and changes this record and nothing else.
#pragma once

#include "frontend/console/console.h"

namespace frontend {

using console::Text;

struct FrontEndState {
    Text menu_key = "0";        // key read at the end of the previous pass; "0" matches nothing
    Text sound_state = "ON ";   // "ON " or "OFF"
    int list_start = 1;         // first phrase of the list page, kept between uses of the list
    int phrase_number = 1;      // current phrase, the record number in english.qry
    Text language_code = "JAP"; // picture directory; the voices lie in the code followed by Z
    Text language_name = "JAPANESE";
    Text device_choice;     // "1" Speech Thing, "2" Sound Master II, "3" neither
    Text record_text;       // bound to the record buffer while english.qry is open
    int phrase_count = 0;   // records in english.qry, counted once at start-up
    Text number_text = "1"; // number of the phrase last prepared, without a leading blank
    Text picture_command;   // last command line built for the viewer
    Text speech_command;    // last command line built for SAY
};

// Whole numbers go to the Console as its singles.
inline float single(int n) {
    return static_cast<float>(n);
}

} // namespace frontend
