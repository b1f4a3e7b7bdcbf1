// A program started by the command interpreter writes on the PC's console. When the
// interpreter marks the environment (PCSCREEN_CONSOLE=1), this routes the process's stdout
// and stderr through the BIOS teletype directly, in order with its own drawing; otherwise
// nothing changes.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace pc {

inline constexpr const char* console_variable = "PCSCREEN_CONSOLE";

void use_console_stdio();

// Draws bytes through the BIOS teletype at the BIOS cursor, LF as CR LF (as DOS's C runtime
// wrote text) and a tab as blanks to the next multiple of eight columns (as DOS's console did). The
// interpreter's pump uses this for programs that write to their pipes.
void write_console(std::string_view bytes);

// Text from outside (a name the user gave) as it may go to `stream`: on the PC console, a file
// or a pipe as it is, as the DOS program wrote it; to a real terminal with its control
// characters shown escaped (pc/host/shown_text.h), so that none acts on that terminal.
std::string for_host_terminal(std::FILE* stream, std::string_view text);

} // namespace pc
