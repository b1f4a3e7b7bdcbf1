// Choosing the language: the three-letter directories are listed, the user types the full
// name, and its first three characters become the directory code.
#pragma once

#include "frontend/state.h"

namespace frontend {

void choose_language(FrontEndState& s);

} // namespace frontend
