// The error report: the message and where it arose through the DOS console, the key wait
// unless the standard streams are redirected, and the end of the program.
#include "frontend/console/console_state.h"

#include "pc/bios/keyboard.h"
#include "pc/bios/video.h"

#include <chrono>
#include <thread>
#include <unistd.h>

namespace console {

const char* error_message(int code) {
    switch (code) {
    case 5: return "Illegal function call";
    case 6: return "Overflow";
    case 7: return "Out of memory";
    case 50: return "FIELD overflow";
    case 53: return "File not found";
    case 54: return "Bad file mode";
    case 55: return "File already open";
    case 63: return "Bad record number";
    case 67: return "Too many files";
    case 70: return "Permission denied";
    case 75: return "Path/File access error";
    case 76: return "Path not found";
    default: return "Illegal function call";
    }
}

Text location_suffix(const Where& where) {
    // "void frontend::choose_language(frontend::FrontEndState&)" gives "choose_language".
    std::string_view name = where.function_name();
    name = name.substr(0, name.find('('));
    std::size_t cut = name.find_last_of(": ");
    if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
    if (name.empty()) {
        std::string_view file = where.file_name();
        std::size_t slash = file.find_last_of('/');
        name = slash == std::string_view::npos ? file : file.substr(slash + 1);
    }
    return " in " + Text(name);
}

void dos_console_output(std::string_view bytes, std::uint8_t colour) {
    for (char c : bytes) pc::video::teletype(static_cast<std::uint8_t>(c), colour);
}

bool standard_streams_redirected() {
    return !isatty(0) || !isatty(1);
}

[[noreturn]] void raise_error(int code, Where where) {
    ConsoleState& s = state();
    // The report starts where the Console's own output stands.
    hand_cursor_to_bios();
    Text report = "\r\n";
    report += error_message(code);
    report += location_suffix(where);
    report += "\r\n";
    dos_console_output(report, s.char_colour);
    finish_report();
}

[[noreturn]] void finish_report() {
    ConsoleState& s = state();
    bool redirected = s.redirected ? s.redirected() : standard_streams_redirected();
    if (!redirected) {
        dos_console_output("\r\nHit any key to return to system", s.char_colour);
        // A key pressed together with the one that caused the error must not count.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        pc::keyboard::flush();
        pc::keyboard::Key key{};
        s.key_source(key); // the end of input ends the program all the same
        dos_console_output("\r\n", s.char_colour);
    }
    end_program();
}

} // namespace console
