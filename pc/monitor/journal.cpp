#include "pc/monitor/journal.h"

#include "pc/hardware/adapter.h"
#include "pc/host/descriptor.h"
#include "pc/monitor/picture_words.h"
#include "pc/monitor/render.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pc::journal {
namespace {

PngWriter png_writer = nullptr;

const char* directory() {
    const char* dir = std::getenv("PCSCREEN_JOURNAL");
    return dir && *dir ? dir : nullptr;
}

// A new file in place of any old one of that name, which may be a link to another screen's.
void write_file(const std::string& path, const std::string& data) {
    unlink(path.c_str());
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    write_all(fd, data);
    close(fd);
}

// What a screen's files are made from: the mode, the text layer and video memory, in that
// order in `state`.
void screen_state(const AdapterFile& a, std::vector<std::uint8_t>& state) {
    state.clear();
    state.push_back(a.bios_mode.load());
    state.push_back(a.hercules_graphics.load());
    const std::uint8_t* text = &a.text_layer[0][0];
    state.insert(state.end(), text, text + sizeof a.text_layer);
    state.insert(state.end(), a.memory, a.memory + sizeof a.memory);
}

bool same_state(const AdapterFile& a, const std::vector<std::uint8_t>& state) {
    const std::size_t text = sizeof a.text_layer;
    return state.size() == 2 + text + sizeof a.memory && state[0] == a.bios_mode.load() &&
           state[1] == a.hercules_graphics.load() &&
           std::memcmp(&state[2], &a.text_layer[0][0], text) == 0 &&
           std::memcmp(&state[2 + text], a.memory, sizeof a.memory) == 0;
}

// The screen this process saved last: its state and the base name of its files.
struct LastScreen {
    std::vector<std::uint8_t> state;
    std::string base;
};
LastScreen last;

// `to` as a second name of `from`, or where the file system has no links, a copy of it.
bool link_or_copy(const std::string& from, const std::string& to) {
    unlink(to.c_str());
    if (link(from.c_str(), to.c_str()) == 0) return true;
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    std::string data;
    char buffer[65536];
    ssize_t n;
    while ((n = read(in, buffer, sizeof buffer)) > 0)
        data.append(buffer, static_cast<std::size_t>(n));
    close(in);
    if (n < 0) return false;
    write_file(to, data);
    return true;
}

// One journal line: "KIND TEXT", escaped so that it stays one line.
std::string line_of(std::string_view kind, std::string_view text) {
    std::string line;
    line.append(escape(kind)).append(" ").append(escape(text)).append("\n");
    return line;
}

// Appends whole lines in one write on an O_APPEND file: lines of several processes never
// interleave, and a reader never sees a screen's line without the words line after it.
void append(const char* dir, const std::string& lines) {
    mkdir(dir, 0755);
    int fd = open((std::string(dir) + "/journal.log").c_str(),
                  O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    write_all(fd, lines);
    close(fd);
}

// The screen's line, and the words shown with it on the next: "words
// TRANSLATION\tPRONUNCIATION\tENGLISH".
void log_screen(const char* dir, const AdapterFile& a, const char* name) {
    std::string lines = line_of("screen", name);
    words::Words w;
    if (picture_words::shown(a, w))
        lines += line_of("words", w.translation + "\t" + w.pronunciation + "\t" + w.english);
    append(dir, lines);
}

} // namespace

namespace {

bool control(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// A backslash that the reader could take for the start of an escape.
bool backslash_needs_escape(std::string_view text, std::size_t i) {
    if (i + 1 >= text.size()) return false;
    auto next = static_cast<unsigned char>(text[i + 1]);
    return next == 'n' || next == 'r' || next == 't' || next == 'x' || next == '\\' ||
           control(next);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

std::string escape(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (control(c)) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else if (c == '\\' && backslash_needs_escape(text, i)) {
            out += "\\\\";
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string unescape(std::string_view line) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        char e = i + 1 < line.size() ? line[i + 1] : '\0';
        if (c == '\\' && (e == 'n' || e == 'r' || e == 't' || e == '\\')) {
            out += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : '\\';
            ++i;
        } else if (c == '\\' && e == 'x' && i + 3 < line.size() && hex_digit(line[i + 2]) >= 0 &&
                   hex_digit(line[i + 3]) >= 0) {
            out += static_cast<char>(hex_digit(line[i + 2]) * 16 + hex_digit(line[i + 3]));
            i += 3;
        } else {
            out += c; // a backslash before anything else stands for itself
        }
    }
    return out;
}

void set_png_writer(PngWriter writer) {
    png_writer = writer;
}

void save_screen() {
    const char* dir = directory();
    if (!dir) return;
    mkdir(dir, 0755);
    AdapterFile& a = adapter();
    unsigned n = a.journal_sequence.fetch_add(1) + 1;
    char name[16];
    std::snprintf(name, sizeof name, "%06u", n);
    std::string base = std::string(dir) + "/" + name;
    // A key wait with nothing changed since this process saved its last screen (the same
    // menu after a key that does nothing, say) gives that screen's files a second name.
    if (!last.base.empty() && same_state(a, last.state) &&
        link_or_copy(last.base + ".txt", base + ".txt") &&
        link_or_copy(last.base + ".png", base + ".png")) {
        log_screen(dir, a, name);
        return;
    }
    // The state is taken first: should the screen change while its files are written, they are
    // newer than the state, and the next save finds a difference and writes its own.
    screen_state(a, last.state);
    write_file(base + ".txt", render::text(a));
    std::string error;
    unlink((base + ".png").c_str());
    const bool png = png_writer && png_writer(base + ".png", a, error);
    // Only a screen with both files can lend them to the next.
    last.base = png ? base : std::string();
    log_screen(dir, a, name);
}

void log(std::string_view kind, std::string_view text) {
    const char* dir = directory();
    if (!dir) return;
    append(dir, line_of(kind, text));
}

} // namespace pc::journal
