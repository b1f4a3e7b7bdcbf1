// `command`: the PC's command interpreter. `command /C LINE` splits LINE at blanks and tabs,
// finds the first word in its own directory or along PATH and starts it with the other words
// as arguments. No host shell is involved, so every other character of the line is literal.
// The program's standard output and error come back through a pipe and are drawn on the PC
// screen through the BIOS teletype. Without /C it reads lines from the PC keyboard.
#include "pc/shell/command.h"
#include "pc/bios/keyboard.h"
#include "pc/bios/video.h"
#include "pc/dos/console_stdio.h"
#include "pc/dos/dos.h"
#include "pc/hardware/adapter.h"
#include "pc/host/process.h"
#include "pc/host/spawn.h"
#include "pc/monitor/observers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr std::size_t max_typed_line = 127;

// The environment of a child: ours, marked so that the child writes on the console itself.
std::vector<std::string> child_environment() {
    std::string prefix = std::string(pc::console_variable) + "=";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) env.emplace_back(*e);
    env.push_back(prefix + "1");
    return env;
}

// Runs one line; gives the program's exit code.
int run_line(std::string_view line) {
    std::vector<std::string> words = pc::command::split_words(line);
    if (words.empty()) return 0;
    std::optional<std::string> program =
        pc::command::find_program(words[0], pc::command::program_directories());
    if (!program) {
        pc::write_console("Bad command or file name\n");
        return 1;
    }

    std::vector<char*> argv{program->data()};
    for (std::size_t i = 1; i < words.size(); ++i) argv.push_back(words[i].data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = child_environment();
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);

    int status = 0;
    int err = pc::run_program_with_output(program->c_str(), argv.data(), env.data(),
                                          pc::write_console, status);
    if (err != 0) {
        pc::write_console(err == ENOMEM || err == EAGAIN ? "Program too big to fit in memory\n"
                                                         : "Bad command or file name\n");
        return 1;
    }
    return status;
}

// The pipes must not land on 0, 1 or 2, or the child's dup2 would keep them close-on-exec.
void keep_standard_descriptors_open() {
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", O_RDWR) < 0) return;
}

// A minimal prompt loop: EXIT or the end of input ends it.
int interactive() {
    for (;;) {
        std::string dir = pc::dos::current_directory();
        pc::write_console(std::string(1, pc::dos::current_drive()) + ":\\" + dir + ">");
        std::string line;
        pc::keyboard::Key key{};
        for (;;) {
            if (!pc::keyboard::read_key(key)) return 0;
            if (key.ascii == '\r') break;
            if (pc::keyboard::is_break(key)) {
                line.clear();
                break;
            }
            if (key.ascii == 8 && !line.empty()) {
                line.pop_back();
                pc::write_console("\b \b");
            } else if (key.ascii >= 32 && line.size() < max_typed_line) {
                line += static_cast<char>(key.ascii);
                pc::write_console(std::string_view(&line.back(), 1));
            }
        }
        pc::write_console("\n");
        std::vector<std::string> words = pc::command::split_words(line);
        if (words.size() == 1 && pc::dos::upper_ascii(words[0]) == "EXIT") return 0;
        run_line(line);
    }
}

} // namespace

const char* help_text =
    "Usage: command [/C LINE]\n"
    "\n"
    "The virtual PC's command interpreter. /C runs LINE and ends with its exit status:\n"
    "the first word is the program, found in the interpreter's own directory and then\n"
    "along PATH (any case), the other words its arguments. Nothing else in LINE has a\n"
    "meaning: no redirection, pipes, variables or wildcards. The program's output is\n"
    "drawn on the PC screen. Without /C it prompts for lines from the PC keyboard\n"
    "until EXIT or the end of input.\n"
    "\n"
    "  /C LINE     run LINE\n"
    "  --help      this text\n"
    "  --version   the version\n";

int main(int argc, char** argv) {
    // Only as the whole command line: "command /C prog --help" is prog's business.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(help_text, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("command (veldranik) %s\n", VELDRANIK_VERSION);
        return 0;
    }
    // Only the machine starts the interpreter: it has nothing to do once its caller is gone.
    pc::end_with_parent();
    keep_standard_descriptors_open();
    pc::monitor::install_observers(pc::monitor::png_by_pcshot);
    // Attach (or make) the adapter now, so that PCSCREEN is in the child's environment.
    pc::adapter();
    if (argc < 2) return interactive();
    std::string first = argv[1];
    if (first.size() < 2 || first[0] != '/' || (first[1] != 'C' && first[1] != 'c')) {
        std::fprintf(stderr, "usage: command [/C LINE]  (command --help for more)\n");
        return 2;
    }
    std::string line = first.substr(2);
    for (int i = 2; i < argc; ++i) {
        if (!line.empty()) line += ' ';
        line += argv[i];
    }
    return run_line(line);
}
