// A program started by the command interpreter writes on the PC's console. When the
// interpreter marks the environment (PCSCREEN_CONSOLE=1), this routes the process's stdout
// and stderr through the BIOS teletype directly, in order with its own drawing; otherwise
// nothing changes.
#pragma once

namespace pc {

inline constexpr const char* console_variable = "PCSCREEN_CONSOLE";

void use_console_stdio();

} // namespace pc
