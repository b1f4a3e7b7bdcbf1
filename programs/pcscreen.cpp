// pcscreen: the monitor and tools of the virtual PC.
//   pcscreen new [FILE]                 make an adapter, print its path
//   pcscreen text                       the text layer, CP437 as UTF-8
//   pcscreen shot FILE.png [--aspect]   the screen as pixels
//   pcscreen peek SEGMENT OFFSET LENGTH raw video memory (hex numbers) to standard output
//   pcscreen window                     the screen in a window, keys typed there to the PC
//   pcscreen term                       the screen in this terminal, keys typed there to the PC
//   pcscreen serve [--listen ADDR:PORT] [--site DIR] the screen on a web page, with its keys and
//                                       voices; the phrase aid's site to install under app/
#include "pc/browser/serve_arguments.h"
#include "pc/hardware/adapter.h"
#include "pc/monitor/png.h"
#include "pc/shell/command.h"
#include "pc/terminal/terminal_presenter.h"
#include "pc/window/window.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

const char* usage_text = "usage: pcscreen new [FILE]\n"
                         "       pcscreen text\n"
                         "       pcscreen shot FILE.png [--aspect]\n"
                         "       pcscreen peek SEGMENT OFFSET LENGTH   (hexadecimal)\n"
                         "       pcscreen window\n"
                         "       pcscreen term\n"
                         "       pcscreen serve [--listen ADDR:PORT] [--site DIR]\n"
                         "                      [--tls-cert FILE --tls-key FILE]\n"
                         "       pcscreen --help | --version\n";

const char* help_text =
    "\n"
    "The monitor and tools of the virtual PC. The adapter is the file named by PCSCREEN.\n"
    "\n"
    "  new [FILE]        make an adapter (card from PCSCREEN_CARD, default vga), print its path\n"
    "  text              the text layer, one line a cell row, code page 437 as UTF-8\n"
    "  shot FILE.png     the screen as pixels; --aspect stretches it to 4:3\n"
    "  peek SEG OFF LEN  raw video memory, hexadecimal numbers, to standard output\n"
    "  window            the screen in a window; F11 or Alt+Enter for full screen,\n"
    "                    Print Screen saves a picture, keys typed there go to the PC\n"
    "  term              the screen in this terminal, keys typed here go to the PC;\n"
    "                    Ctrl-] leaves it (the program goes on)\n"
    "  serve             the screen on a web page at 127.0.0.1 (or --listen ADDR:PORT);\n"
    "                    its address, with a secret in it, goes to standard error;\n"
    "                    ADDRESS/app/ offers the phrase aid's site (--site DIR, else\n"
    "                    $PCSCREEN_SITE, else build-web/site beside this build) to install;\n"
    "                    HTTPS with --tls-cert FILE and --tls-key FILE (PEM; the key\n"
    "                    readable by its owner alone)\n"
    "  --help            this text\n"
    "  --version         the version\n"
    "\n"
    "PCSCREEN_SHOTS is where Print Screen saves. PCSCREEN_WINDOW chooses how a new adapter\n"
    "shows: window, terminal, browser (a web page) or none (unset: the window with a display\n"
    "server, else the terminal). PCSCREEN_TERMINAL_GRAPHICS=kitty|sixel|iterm|symbols chooses the "
    "terminal's\n"
    "pictures (unset: what the terminal answers it has), PCSCREEN_TERMINAL_SYMBOLS=\n"
    "blocks|sextants|braille the symbols of symbol art.\n";

int usage() {
    std::fputs(usage_text, stderr);
    return 2;
}

// The verbs that look at a screen need one: they never make a new, empty adapter.
bool need_adapter() {
    const char* env = std::getenv("PCSCREEN");
    if (env && *env) return true;
    std::fprintf(stderr, "pcscreen: PCSCREEN is not set; make an adapter with "
                         "'export PCSCREEN=$(pcscreen new)'\n");
    return false;
}

bool parse_hex(const char* text, unsigned long max, unsigned long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoul(text, &end, 16);
    return *text && *end == '\0' && errno == 0 && value <= max;
}

int peek(const char* seg_text, const char* off_text, const char* len_text) {
    unsigned long seg, off, len;
    if (!parse_hex(seg_text, 0xFFFF, seg) || !parse_hex(off_text, 0xFFFF, off) ||
        !parse_hex(len_text, pc::video_memory_size, len)) {
        std::fprintf(stderr, "pcscreen peek: SEGMENT and OFFSET are hexadecimal numbers up to "
                             "FFFF, LENGTH up to 20000\n");
        return 2;
    }
    const std::uint8_t* p =
        pc::video_pointer(static_cast<std::uint16_t>(seg), static_cast<std::uint16_t>(off),
                          static_cast<std::uint32_t>(len));
    if (!p) {
        std::fprintf(stderr,
                     "pcscreen peek: %lX:%lX + %lX lies outside video memory "
                     "(A000:0000 to B000:FFFF)\n",
                     seg, off, len);
        return 1;
    }
    return std::fwrite(p, 1, len, stdout) == len ? 0 : 1;
}

// The web server is a program of its own, pcserve, so that a build of the rest (a first start)
// need not wait for its network code. It takes this process's place with this command line:
// the same process id (which the adapter's presenter record and a starter's watch know),
// descriptors and environment, and `pcscreen serve ...` in a listing of processes.
int hand_over_serving(char** argv) {
    std::optional<std::string> program = pc::command::program_path("pcserve");
    if (!program) {
        std::fputs("pcscreen serve: pcserve, the web server, is not installed beside pcscreen\n",
                   stderr);
        return 1;
    }
    execv(program->c_str(), argv);
    std::fprintf(stderr, "pcscreen serve: cannot start %s: %s\n", program->c_str(),
                 std::strerror(errno));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string verb = argv[1];
    if (verb == "--help" && argc == 2) {
        std::fputs(usage_text, stdout);
        std::fputs(help_text, stdout);
        return 0;
    }
    if (verb == "--version" && argc == 2) {
        std::printf("pcscreen (veldranik) %s\n", VELDRANIK_VERSION);
        return 0;
    }
    if (verb == "new" && argc <= 3) {
        std::printf("%s\n", pc::create_adapter_file(argc == 3 ? argv[2] : "").c_str());
        return 0;
    }
    if (verb == "text" && argc == 2) {
        if (!need_adapter()) return 1;
        std::fputs(pc::render::text(pc::adapter()).c_str(), stdout);
        return 0;
    }
    if (verb == "shot" && (argc == 3 || (argc == 4 && std::strcmp(argv[3], "--aspect") == 0))) {
        if (!need_adapter()) return 1;
        pc::render::Image img = pc::render::screen(pc::adapter());
        if (argc == 4) img = pc::render::with_aspect(img);
        std::string error;
        if (!pc::render::write_png(argv[2], img, error)) {
            std::fprintf(stderr, "pcscreen shot: %s: %s\n", argv[2], error.c_str());
            return 1;
        }
        return 0;
    }
    if (verb == "peek" && argc == 5) {
        if (!need_adapter()) return 1;
        return peek(argv[2], argv[3], argv[4]);
    }
    if (verb == "window" && argc <= 3) {
        // --ready-fd=N: the program that started the window waits for a byte on N.
        int ready_fd = -1;
        if (argc == 3 && std::sscanf(argv[2], "--ready-fd=%d", &ready_fd) != 1) return usage();
        if (!need_adapter()) return 1;
        return pc::window::run_window(ready_fd);
    }
    if (verb == "term" && argc <= 3) {
        // --ready-fd=N: started by the program that made the adapter, which waits on N.
        int ready_fd = -1;
        if (argc == 3 && std::sscanf(argv[2], "--ready-fd=%d", &ready_fd) != 1) return usage();
        if (!need_adapter()) return 1;
        return pc::terminal::run_terminal(ready_fd, ready_fd >= 0);
    }
    if (verb == "serve") {
        pc::serve::ServeOptions options;
        switch (pc::serve::read_serve_arguments(argc, argv, 2, options)) {
        case pc::serve::ServeArguments::usage: return usage();
        case pc::serve::ServeArguments::tls_alone:
            std::fputs("pcscreen serve: --tls-cert and --tls-key go together\n", stderr);
            return 2;
        case pc::serve::ServeArguments::ok: break;
        }
        if (!need_adapter()) return 1;
        return hand_over_serving(argv);
    }
    return usage();
}
