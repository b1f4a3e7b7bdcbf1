// A program started by the command interpreter writes on the PC's console. When the
// interpreter marks the environment (PCSCREEN_CONSOLE=1), this routes the process's stdout
// and stderr through the BIOS teletype directly, in order with its own drawing; otherwise
// nothing changes.
#pragma once

#include <string_view>

namespace pc {

inline constexpr const char* console_variable = "PCSCREEN_CONSOLE";

void use_console_stdio();

// Draws bytes through the BIOS teletype at the BIOS cursor, LF as CR LF (as DOS's C runtime
// wrote text) and a tab as blanks to the next multiple of eight columns (as DOS's console did). The
// interpreter's pump uses this for programs that write to their pipes.
void write_console(std::string_view bytes);

} // namespace pc
