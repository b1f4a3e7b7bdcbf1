// The Console: the front end's only way to the machine. Screen (three modes, one 80 x 25 grid,
// rows and columns from 1), keyboard, typed lines, number text, child programs, the record
// file, the directory listing, error reports and the end of the program.
//
// Texts are counted byte strings (code page 437, 0 to 32767 bytes; a byte 0 is an ordinary
// character); numbers are 32-bit singles, rounded half to even where a whole number is needed.
// Every error ends the program through the error report; nothing here returns an error.
#pragma once

#include <source_location>
#include <string>

namespace console {

using Text = std::string;
using Where = std::source_location;

// The whole command line "--help" or "--version": answered on the host's standard output, and
// the program ends. Anything else is left alone.
void answer_host_options(int argc, char** argv);

// Start-up: DOS version and memory checks, Ctrl-Break state, the adapter class and start-up
// display saved for the restore. Call once, first.
void start_console();

// Screen modes 0 (80 x 25 text), 2 (640 x 200) and 9 (640 x 350).
void set_screen_mode(float mode, Where where = Where::current());
void clear_screen();
void move_cursor(float row, float column, Where where = Where::current());
void print_line(const Text& text);
void print_inline(const Text& text);
void print_number_inline(float number);
Text number_text_of(float number);

// One key, no echo, as a one-character text (code 0 for keys that give no character). At the
// end of redirected input the program ends as by end_program.
Text read_key();

// Runs the command interpreter with "/C " and the line and waits for it.
void run_command(const Text& command_line, Where where = Where::current());

[[noreturn]] void end_program();

// Texts.
Text left_text(const Text& text, float n, Where where = Where::current());
Text right_text(const Text& text, float n, Where where = Where::current());
Text upper_text(const Text& text);
Text char_text(float code, Where where = Where::current());
Text join(const Text& a, const Text& b, Where where = Where::current());

// The record file (channel 1 only is ever used by the front end). `bound` is kept bound to
// the record buffer until close_all_files: every get_record rewrites it.
void open_record_file(const Text& mode, float channel, const Text& name, float record_length,
                      Text& bound, Where where = Where::current());
void get_record(float channel, float record_number, Where where = Where::current());
bool at_end_of_file(float channel, Where where = Where::current());
// The count of whole records, taken from the file's size, with the channel left as reading
// record after record until the first short one leaves it (that short record read, the
// end-of-file state set). -1 where the size cannot give that count for certain (the file
// changed under the reads, a read failed, or record numbers beyond those a single-precision
// number holds exactly); the caller then reads record after record.
int whole_records(float channel, Where where = Where::current());
void close_all_files();

// The directory listing of a DOS pattern (".\???").
void list_files(const Text& pattern, Where where = Where::current());

// Typed lines: prompt "? ", the line editor, parsed as one text or one number.
Text input_text(Where where = Where::current());
float input_number(Where where = Where::current());

} // namespace console
