// The line editor's rules, apart from the screen: what each key does to the line.
#pragma once

#include "frontend/console/console.h"

#include "pc/bios/keyboard.h"

#include <cstddef>

namespace console {

inline constexpr std::size_t max_line_length = 255;

struct LineEditor {
    Text line;
    std::size_t cursor = 0; // 0 to line.size()
    bool insert = false;    // overwrite mode at the start
};

enum class EditOutcome {
    edited,  // the line or the cursor may have changed
    ignored, // nothing happens (function keys)
    beep,    // refused: sounds the bell, nothing changes
    enter,   // the line is finished
    stop,    // Ctrl-C or Ctrl-Break
};

EditOutcome edit_key(LineEditor& editor, pc::keyboard::Key key);

} // namespace console
