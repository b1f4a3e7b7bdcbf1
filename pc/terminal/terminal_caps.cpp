#include "pc/terminal/terminal_caps.h"

#include "pc/host/descriptor.h"
#include "pc/monitor/terminal_mode.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace pc::terminal {

// kitty graphics query; synchronized output (DECRQM 2026); a true colour set and read back
// (DECRQSS of SGR), then reset; the name and version (XTVERSION); the cell size in pixels;
// primary device attributes last.
const char caps_query[] = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
                          "\x1b[?2026$p"
                          "\x1b[48;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m"
                          "\x1b[>0q"
                          "\x1b[16t"
                          "\x1b[c";

namespace {

constexpr std::size_t max_answers = 16384;
constexpr std::size_t max_answer_end = 64; // device attributes, the last answer

// The parameters of the first "ESC [ ? params final" with this final byte (and intermediate
// `mid`, 0 for none), or false.
bool private_csi(const std::string& s, char final, char mid, std::string& params) {
    for (std::size_t at = s.find("\x1b[?"); at != std::string::npos;
         at = s.find("\x1b[?", at + 1)) {
        std::size_t i = at + 3;
        while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) ++i;
        if (mid) {
            if (i >= s.size() || s[i] != mid) continue;
            ++i;
        }
        if (i < s.size() && s[i] == final) {
            params = s.substr(at + 3, i - at - 3 - (mid ? 1 : 0));
            return true;
        }
    }
    return false;
}

std::vector<int> numbers(const std::string& params) {
    std::vector<int> out;
    const char* p = params.c_str();
    while (*p) {
        out.push_back(std::atoi(p));
        const char* semi = std::strchr(p, ';');
        if (!semi) break;
        p = semi + 1;
    }
    return out;
}

struct Answers {
    bool kitty = false, sixel = false, sync = false, truecolour = false;
    std::string name;
    int cell_w = 0, cell_h = 0;
};

// One pass over the answers: a control string (ESC P ... ESC \ or ESC _ ... ESC \) is
// skipped whole; once one has no end, no later one has either, and none is looked for again.
Answers read_answers(const std::string& s) {
    Answers a;
    bool unterminated = false;
    for (std::size_t at = 0; (at = s.find('\x1b', at)) != std::string::npos;) {
        std::size_t end = at + 1;
        char kind = at + 1 < s.size() ? s[at + 1] : 0;
        if (kind == '_' || kind == 'P') {
            std::string body;
            std::size_t stop = unterminated ? std::string::npos : s.find("\x1b\\", at + 2);
            if (stop == std::string::npos) {
                unterminated = true;
            } else {
                body = s.substr(at + 2, stop - at - 2);
                end = stop + 2;
            }
            if (kind == '_' && body.rfind("Gi=31", 0) == 0 && body.find(";OK") != std::string::npos)
                a.kitty = true;
            if (kind == 'P' && body.rfind(">|", 0) == 0) a.name = body.substr(2);
            if (kind == 'P' && body.rfind("1$r", 0) == 0 &&
                (body.find("1:2:3") != std::string::npos ||
                 body.find("1;2;3") != std::string::npos))
                a.truecolour = true;
        } else if (kind == '[') {
            int h = 0, w = 0;
            if (std::sscanf(s.c_str() + at, "\x1b[6;%d;%dt", &h, &w) == 2 && h > 0 && w > 0) {
                a.cell_h = h;
                a.cell_w = w;
            }
        }
        at = end;
    }
    std::string params;
    if (private_csi(s, 'c', 0, params)) {
        std::vector<int> n = numbers(params);
        for (std::size_t i = 1; i < n.size(); ++i)
            if (n[i] == 4) a.sixel = true;
    }
    if (private_csi(s, 'y', '$', params)) {
        std::vector<int> n = numbers(params);
        a.sync = n.size() == 2 && n[0] == 2026 && (n[1] == 1 || n[1] == 2);
    }
    return a;
}

long long now_ms() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

bool answers_complete(const std::string& answers) {
    std::string params;
    return private_csi(answers, 'c', 0, params);
}

bool parse_graphics(const std::string& name, Graphics& graphics) {
    for (Graphics g : {Graphics::symbols, Graphics::sixel, Graphics::kitty, Graphics::iterm})
        if (name == graphics_name(g)) {
            graphics = g;
            return true;
        }
    return false;
}

const char* graphics_name(Graphics graphics) {
    switch (graphics) {
    case Graphics::symbols: return "symbols";
    case Graphics::sixel: return "sixel";
    case Graphics::kitty: return "kitty";
    case Graphics::iterm: return "iterm";
    }
    return "symbols";
}

Caps caps_from(const std::string& answers, const char* colorterm, const char* term,
               const char* graphics_override) {
    Answers a = read_answers(answers);
    Caps c;
    std::string ct = colorterm ? colorterm : "", t = term ? term : "";
    if (ct == "truecolor" || ct == "24bit" || a.truecolour)
        c.colours = Colours::truecolour;
    else if (t.find("256") != std::string::npos)
        c.colours = Colours::palette256;
    // iTerm2 and WezTerm name themselves in their answer and take iTerm2's pictures.
    bool iterm = a.name.rfind("iTerm2", 0) == 0 || a.name.rfind("WezTerm", 0) == 0;
    c.graphics = a.kitty   ? Graphics::kitty
                 : iterm   ? Graphics::iterm
                 : a.sixel ? Graphics::sixel
                           : Graphics::symbols;
    if (graphics_override && *graphics_override) parse_graphics(graphics_override, c.graphics);
    c.synchronized = a.sync;
    c.cell_width = a.cell_w;
    c.cell_height = a.cell_h;
    return c;
}

Caps ask_terminal(int in, int out, int timeout_ms, bool* host_key) {
    // What is kept of the answers, and what is looked at for their end: a terminal that sends
    // without end costs neither memory nor time beyond these.
    std::string answers, recent;
    if (write_all(out, caps_query, sizeof caps_query - 1)) {
        long long deadline = now_ms() + timeout_ms;
        while (!answers_complete(recent)) {
            long long left = deadline - now_ms();
            if (left <= 0) break;
            struct pollfd p = {in, POLLIN, 0};
            int n = poll(&p, 1, static_cast<int>(left));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            char buf[512];
            ssize_t got = read(in, buf, sizeof buf);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            std::string_view chunk(buf, static_cast<std::size_t>(got));
            // No answer holds the host key's byte: the user pressed it.
            if (host_key && chunk.find(static_cast<char>(host_key_byte)) != chunk.npos) {
                *host_key = true;
                break;
            }
            if (answers.size() < max_answers)
                answers.append(chunk.substr(0, max_answers - answers.size()));
            if (recent.size() > max_answer_end) recent.erase(0, recent.size() - max_answer_end);
            recent.append(chunk);
        }
    }
    Caps c = caps_from(answers, std::getenv("COLORTERM"), std::getenv("TERM"),
                       std::getenv("PCSCREEN_TERMINAL_GRAPHICS"));
    if (c.cell_width == 0) {
        // The window's pixel size, where the terminal tells the kernel.
        struct winsize ws {};
        if (ioctl(out, TIOCGWINSZ, &ws) == 0 && ws.ws_col && ws.ws_row && ws.ws_xpixel) {
            c.cell_width = ws.ws_xpixel / ws.ws_col;
            c.cell_height = ws.ws_ypixel / ws.ws_row;
        }
    }
    return c;
}

} // namespace pc::terminal
