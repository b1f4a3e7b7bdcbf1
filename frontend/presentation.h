// Presenting a phrase: the viewer draws its picture, the English text goes on row 16 over the
// screen the viewer left, and SAY speaks it by the speech rule. Six presentations differ in
// small, deliberate ways (which number, whether the record is read before the picture,
// whether "???" stops them, the language question at phrase 1, the speech rule).
#pragma once

#include "frontend/state.h"

namespace frontend {

// The no-language code: presentations that test for it show and play nothing.
inline constexpr const char* no_language = "???";

// "ridireri .\CODE\NCODE.gtd"
void build_picture_command(FrontEndState& s);
// "SAY  .\CODEZ\NCODE" and the ending of the chosen device.
void build_speech_command(FrontEndState& s);

// The world map: the start-up form runs on the screen as it is, the menu form clears first.
void show_world_map(bool at_start);

void show_first_phrase(FrontEndState& s);
void show_phrase_in_language(FrontEndState& s);
void show_picked_phrase(FrontEndState& s);
void show_next_phrase(FrontEndState& s);
void repeat_phrase(FrontEndState& s);
void show_prior_phrase(FrontEndState& s);

} // namespace frontend
