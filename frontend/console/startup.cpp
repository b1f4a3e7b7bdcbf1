// The Console's life: start-up checks and the saved start-up display, and the end of the
// program with the restore and exit code 0.
#include "frontend/console/console_state.h"

#include "pc/bios/video.h"
#include "pc/monitor/observers.h"
#include "pc/monitor/observers.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace console {
namespace {

ConsoleState* instance = nullptr;

} // namespace

void start_console() {
    if (instance) return;
    hint_at_bundled_set();
    // Before the first touch of the adapter: a new one gets its presenter, key waits and
    // command lines go to the journal, its screens written by pcshot (no libpng here).
    pc::monitor::install_observers(pc::monitor::png_by_pcshot);
    // The DOS version test always passes on this machine; only the state can be missing.
    instance = new (std::nothrow) ConsoleState;
    if (!instance) {
        dos_console_output("Out of memory\r\n", 0x07);
        std::exit(0);
    }
    initialise(*instance);
}

void initialise(ConsoleState& s) {
    s.adapter = pc::video::detect();
    s.startup_mode = pc::video::get_mode();
    s.startup_columns = pc::video::columns();
    s.startup_rows = pc::video::rows();
    s.display_mode = text_mode_for(s.adapter);
    s.text_segment = s.display_mode == pc::mode_text_mono ? 0xB000 : 0xB800;
    int row = 0, column = 0;
    pc::video::get_cursor(row, column);
    s.row = std::clamp(row + 1, 1, last_row);
    s.column = std::clamp(column + 1, 1, last_column);
    s.redirected = standard_streams_redirected;
}

ConsoleState& state() {
    if (!instance) start_console();
    return *instance;
}

[[noreturn]] void end_program() {
    ConsoleState& s = state();
    close_all_files();
    // Untouched displays stay as they are; a changed one gets its start-up mode back.
    bool changed = s.screen_mode != 0 || s.display_mode != s.startup_mode ||
                   s.startup_columns != last_column || s.startup_rows != last_row;
    if (s.prepared && changed) pc::video::set_mode(s.startup_mode);
    std::exit(0);
}

} // namespace console
