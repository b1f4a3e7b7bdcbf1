// Single keys and child programs.
#include "frontend/console/console_state.h"

#include "pc/bios/video.h"
#include "pc/shell/command.h"

#include <algorithm>

namespace console {

pc::keyboard::Key next_key() {
    pc::keyboard::Key key{};
    if (!state().key_source(key)) end_program();
    return key;
}

Text read_key() {
    // Keys that give no character (function and cursor keys, Ctrl-Break) come as code 0.
    return Text(1, static_cast<char>(next_key().ascii));
}

void run_command(const Text& command_line, Where where) {
    ConsoleState& s = state();
    if (command_line.size() > pc::command::max_line) raise_error(5, where);
    // The child's own output starts where the Console's stands.
    hand_cursor_to_bios();
    switch (pc::command::run_command(command_line)) {
    case pc::command::RunError::none: break;
    case pc::command::RunError::no_memory: raise_error(7, where);
    case pc::command::RunError::too_long:
    case pc::command::RunError::no_interpreter: raise_error(5, where);
    }
    // The cursor comes back from the BIOS; the mode the child left is kept, never read.
    int row = 0, column = 0;
    pc::video::get_cursor(row, column);
    s.row = std::min(row + 1, last_row);
    s.column = std::min(column + 1, last_column);
    if (s.row > window_bottom) line_break();
    show_text_cursor();
}

} // namespace console
