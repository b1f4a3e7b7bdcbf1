// mklang's build command line: `[options] CONTENT_DIR OUT_DIR` into a language set, with its
// progress and summary. mklang runs it, and so does mkset, the bundled sets' build.
#pragma once

#include <cstdio>
#include <string>

namespace mklang {

// The lines of `text`, each with its control characters shown as the journal shows them:
// what mklang prints may quote a source, a table or a path, and none of it reaches the
// terminal as it is.
void print_lines(std::FILE* to, const std::string& text);

// "PROGRAM: ERROR" on standard error, escaped as print_lines escapes.
void print_error(const char* program, const std::string& error);

// The build's arguments after the program's name; `usage` for --help and a wrong call,
// `program` names the program in its messages and --version. The exit status.
int build_command(int argc, char** argv, const char* program, const char* usage);

} // namespace mklang
