#include "pc/terminal/terminal_presenter.h"

#include "pc/bios/keyboard.h"
#include "pc/bios/terminal_keys.h"
#include "pc/hardware/adapter.h"
#include "pc/hardware/modes.h"
#include "pc/hardware/presenter_record.h"
#include "pc/host/cleanup.h"
#include "pc/host/descriptor.h"
#include "pc/host/shown_text.h"
#include "pc/monitor/picture_words.h"
#include "pc/monitor/presenter.h"
#include "pc/monitor/render.h"
#include "pc/monitor/terminal_mode.h"
#include "pc/terminal/terminal_caps.h"
#include "pc/terminal/terminal_graphics.h"
#include "pc/terminal/terminal_text.h"
#include "pc/terminal/terminal_words.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pc::terminal {
namespace {

constexpr const char* host_key_name = "Ctrl-]";
// Changes that come in a burst (a screen printed character by character) make one frame:
// drawn once nothing has changed for this long, or this long after the first.
constexpr int quiet_ms = 3;
constexpr int longest_wait_ms = 12;

int in_fd = 0, out_fd = 1, status_fd = -1;
struct termios saved {};
bool saved_ok = false;
std::atomic<bool> restored{false};

// At every end of the process: the terminal as it was, and the word to the program.
void give_back() {
    if (restored.exchange(true)) return;
    write_all(out_fd, leave_sequence, sizeof leave_sequence - 1);
    if (saved_ok) tcsetattr(in_fd, TCSAFLUSH, &saved);
    presenter::say_given_back(status_fd);
}

struct Presenter {
    AdapterFile* adapter = nullptr;
    Caps caps;
    Symbols symbols = Symbols::blocks;
    WordsChoice words = WordsChoice::automatic;
    bool started = false;
    int cols = 80, rows = 24;
    Grid shown;                 // what the terminal shows (cols 0: unknown, redraw all)
    bool picture_shown = false; // a picture in pixels covers the screen
    render::Image picture;      // the last one sent
    KittyParts kitty_parts;     // kitty: the parts sent over the last whole picture
    // Symbol art of the last picture, for a change that leaves the picture as it was (a
    // character drawn over it): only the characters are laid again.
    render::Image art_source;
    Area art_area;
    Grid art;
    bool hint_pending = true; // the host key's line, until the first key
    bool sound_told = false;  // the line said once that there is no sound device
    bool staying = false;     // the program has ended and left its screen: a key closes
    std::string title_shown;
    keyboard::TerminalDecoder decoder;
    std::string control; // an answer of the terminal being skipped (ESC P / ESC _ ... ESC \)
    std::FILE* log = nullptr;
};

void log_line(Presenter& p, const std::string& what) {
    presenter::log_line(p.log, what);
}

void terminal_size(Presenter& p) {
    struct winsize ws {};
    if (ioctl(out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        p.cols = ws.ws_col;
        p.rows = ws.ws_row;
        if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
            p.caps.cell_width = ws.ws_xpixel / ws.ws_col;
            p.caps.cell_height = ws.ws_ypixel / ws.ws_row;
        }
    }
}

// What the user should know of the sound: the machine has no device to play the voices on.
std::string sound_note(const Presenter& p) {
    return p.adapter->no_sound.load() ? " no sound device: the voices are not heard;" : "";
}

std::string hint_text(const Presenter& p) {
    if (p.staying) return " the program has ended: any key closes ";
    std::string keys = p.started
                           ? " " + std::string(host_key_name) + " ends the program "
                           : " " + std::string(host_key_name) + " leaves; the program goes on ";
    return (p.sound_told ? sound_note(p) : std::string()) + keys;
}

std::string wanted_title(const Presenter& p) {
    // The name comes from outside (a program's file name): no byte of it may end the
    // terminal's title command or start another.
    std::string name = shown_escaped(title(*p.adapter));
    std::string t = name.empty() ? "pcscreen" : name + " - pcscreen";
    if (p.staying) return t + " (ended: any key closes)";
    if (p.adapter->no_sound.load()) t += " - no sound device";
    return t + " (" + host_key_name + (p.started ? " ends)" : " leaves)");
}

// The picture of a graphics mode for symbol art: the cells where the BIOS drew a character are
// left black, the character goes over them as text.
render::Image picture_without_text(const AdapterFile& a, const ModeGeometry& g) {
    render::Image img = render::screen(a);
    const ModeGeometry* bios = mode_geometry(a.bios_mode);
    if (!bios || !bios->graphics || a.hercules_graphics) return img;
    for (int r = 0; r < bios->rows; ++r)
        for (int c = 0; c < bios->cols; ++c) {
            std::uint8_t ch = a.text_layer[r][c];
            if (ch == ' ' || ch == 0) continue;
            for (int y = r * g.cell_h; y < (r + 1) * g.cell_h && y < img.height; ++y)
                for (int x = c * g.cell_w; x < (c + 1) * g.cell_w && x < img.width; ++x)
                    img.pixels[static_cast<std::size_t>(y) * img.width + x] = 0;
        }
    return img;
}

void add_hint(const Presenter& p, Grid& next) {
    std::string hint = hint_text(p);
    int row = next.rows - 1;
    int start = std::max(0, next.cols - static_cast<int>(hint.size()));
    for (std::size_t i = 0; i < hint.size() && start + static_cast<int>(i) < next.cols; ++i) {
        Cell& c = next.at(row, start + static_cast<int>(i));
        c.ch = static_cast<unsigned char>(hint[i]);
        c.fg = 0x000000;
        c.bg = 0xAAAAAA;
        c.blink = false;
    }
}

bool pixel_pictures(const Presenter& p) {
    return p.caps.graphics != Graphics::symbols && p.caps.cell_width > 0 && p.caps.cell_height > 0;
}

// One frame: what changed since the last, in one write.
void draw(Presenter& p, bool whole) {
    AdapterFile& a = *p.adapter;
    std::uint32_t counter = a.changes.load();
    const ModeGeometry& g = shown_geometry(a);
    std::string out;
    if (p.caps.synchronized) out += "\x1b[?2026h";
    // No sound device: the last row says so once, until the next key.
    if (!p.sound_told && a.no_sound.load()) {
        p.sound_told = true;
        p.hint_pending = true;
    }
    std::string title = wanted_title(p);
    if (title != p.title_shown) {
        out += "\x1b]2;" + title + "\x1b\\";
        p.title_shown = title;
    }
    if (whole) p.shown = Grid{};

    // The picture's words as text where its pixels are not shown (or always, when asked).
    words::Words words;
    const bool with_words = g.graphics && p.words != WordsChoice::never &&
                            (p.words == WordsChoice::always || !pixel_pictures(p)) &&
                            picture_words::shown(a, words);
    if (g.graphics && pixel_pictures(p) && !with_words) {
        // Pixels: the whole picture again when it changed (the characters are in it).
        int w = 0, h = 0;
        // The last row stays free: a picture that reaches it would scroll the screen.
        picture_pixels(p.cols, std::max(1, p.rows - 1), p.caps.cell_width, p.caps.cell_height, w,
                       h);
        render::Image img = scaled(render::screen(a), w, h);
        const bool same_size = img.width == p.picture.width && img.height == p.picture.height;
        const bool by_parts =
            p.caps.graphics == Graphics::sixel || p.caps.graphics == Graphics::kitty;
        if (p.picture_shown && !whole && same_size && by_parts) {
            // Only the cells whose pixels changed.
            std::string changes =
                picture_changes(p.picture, img, p.caps.cell_width, p.caps.cell_height,
                                p.caps.graphics, &p.kitty_parts);
            if (!changes.empty()) {
                out += "\x1b[?25l" + changes;
                p.picture = std::move(img);
            }
        } else if (!p.picture_shown || whole || img.pixels != p.picture.pixels) {
            if (!p.picture_shown || whole) out += "\x1b[0m\x1b[2J";
            // Kitty keeps what it was sent: the pictures go with their data (d=A).
            if (p.caps.graphics == Graphics::kitty) {
                out += "\x1b_Ga=d,d=A,q=2\x1b\\";
                kitty_parts_reset(p.kitty_parts,
                                  (img.width + p.caps.cell_width - 1) / p.caps.cell_width,
                                  (img.height + p.caps.cell_height - 1) / p.caps.cell_height);
            }
            out += "\x1b[?25l\x1b[H";
            out += picture_bytes(img, p.caps.cell_width, p.caps.cell_height, p.caps.graphics);
            p.picture = std::move(img);
        }
        p.picture_shown = true;
        p.shown = Grid{};
        if (p.hint_pending) {
            out += "\x1b[" + std::to_string(p.rows) + ";1H\x1b[0;30;47m" + hint_text(p) + "\x1b[0m";
        }
    } else {
        if (p.picture_shown) {
            // Back to characters: the picture goes first.
            if (p.caps.graphics == Graphics::kitty) out += "\x1b_Ga=d,d=A,q=2\x1b\\";
            out += "\x1b[0m\x1b[2J";
            p.picture_shown = false;
            p.shown = Grid{};
        }
        Grid next;
        next.resize(p.cols, p.rows, Cell{U' ', 0xAAAAAA, 0x000000, false});
        // The BIOS grid the characters are on (Hercules graphics keeps that of its text mode).
        const ModeGeometry* bios = mode_geometry(a.bios_mode);
        const bool text_over_picture = g.graphics && bios && bios->graphics && !a.hercules_graphics;
        const int pc_cols = g.graphics ? (text_over_picture ? bios->cols : 80) : g.cols;
        const int pc_rows = g.graphics ? (text_over_picture ? bios->rows : 25) : g.rows;
        if (!grid_fits(p.cols, p.rows, pc_cols, pc_rows)) {
            too_small_grid(pc_cols, pc_rows, next);
        } else if (g.graphics) {
            // The picture in the cells of the PC's grid, as many of its rows as there is room
            // for, the characters over it in their own cells.
            const int rows = std::min(pc_rows, p.rows);
            Area area{0, 0, pc_cols, rows};
            render::Image source = picture_without_text(a, g);
            const int lines = std::min(source.height, rows * g.height / pc_rows);
            source.pixels.resize(static_cast<std::size_t>(source.width) * lines);
            source.height = lines;
            if (source.pixels != p.art_source.pixels || area.width != p.art_area.width ||
                area.height != p.art_area.height || p.art.cols != next.cols ||
                p.art.rows != next.rows) {
                draw_symbols(source, area, p.symbols, next);
                p.art = next;
                p.art_area = area;
                p.art_source = std::move(source);
            } else {
                next = p.art;
            }
            if (text_over_picture) {
                overlay_text_layer(a, *bios, Area{0, 0, pc_cols, pc_rows}, next);
                if (with_words) {
                    // The rows the picture's lines take.
                    const int words_rows =
                        static_cast<int>(picture_words::shown_lines(a)) * pc_rows / g.height;
                    lay_words(words, 0, words_rows, 0, pc_cols, next);
                }
            }
            next.cursor_shown = false;
        } else {
            text_mode_grid(a, g, next);
        }
        if (p.hint_pending) add_hint(p, next);
        out += frame_bytes(p.shown, next, p.caps.colours);
        p.shown = std::move(next);
    }
    if (p.caps.synchronized) out += "\x1b[?2026l";
    write_all(out_fd, out.data(), out.size());
    log_line(p, "frame " + std::to_string(counter) + " " + std::to_string(out.size()));
}

// From the watching thread: tells the main loop through the event descriptor.
void tell_loop(void* event) {
    std::uint64_t one = 1;
    (void)!write(*static_cast<int*>(event), &one, sizeof one);
}

enum class Input { go_on, host_key, hang_up, closing_key };

// Keys typed at the terminal into the ring; answers of the terminal that come late are
// skipped.
Input read_input(Presenter& p) {
    unsigned char buf[256];
    ssize_t n = read(in_fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return Input::go_on;
    if (n <= 0) return Input::hang_up;
    if (p.staying) return Input::closing_key;
    for (ssize_t i = 0; i < n; ++i) {
        unsigned char b = buf[i];
        // Before anything else: inside a late answer or a half-typed sequence too.
        if (b == host_key_byte) return Input::host_key;
        if (!p.control.empty()) {
            p.control += static_cast<char>(b);
            if (p.control.size() > 4096 || p.control.ends_with("\x1b\\")) p.control.clear();
            continue;
        }
        if (p.decoder.pending == "\x1b" && (b == 'P' || b == '_')) {
            p.decoder.pending.clear();
            p.control = std::string("\x1b") + static_cast<char>(b);
            continue;
        }
        keyboard::decoder_feed(p.decoder, b);
    }
    // A lone ESC is a key of its own once nothing follows it quickly.
    if (keyboard::decoder_pending(p.decoder) && p.control.empty()) {
        struct pollfd q = {in_fd, POLLIN, 0};
        if (poll(&q, 1, 30) == 0) keyboard::decoder_flush(p.decoder);
    }
    keyboard::Key key;
    bool any = false;
    while (keyboard::decoder_next(p.decoder, key)) {
        keyboard::push_key(key);
        log_line(p, "key " + std::to_string(key.ascii) + " " + std::to_string(key.scan));
        any = true;
    }
    if (any && p.hint_pending) {
        p.hint_pending = false;
        draw(p, false);
    }
    return Input::go_on;
}

} // namespace

int run_terminal(int status, bool started) {
    status_fd = status;
    if (!isatty(in_fd) || !isatty(out_fd)) {
        std::fprintf(stderr, "pcscreen term: standard input and output must be a terminal\n");
        return 1;
    }
    Presenter p;
    p.started = started;
    p.adapter = &adapter();
    // Started by the program, the presenter owns its terminal: the keys typed there are the
    // machine's, and the program and the programs it runs read them from the ring alone.
    if (started) {
        struct stat st {};
        std::uint64_t terminal =
            fstat(in_fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_rdev) : 0;
        if (std::int32_t other = claim_presenter(*p.adapter, presenter_owns_keyboard, terminal)) {
            std::fprintf(stderr, "pcscreen term: a presenter (process %d) already shows %s\n",
                         other, adapter_path().c_str());
            return 1;
        }
    }
    p.symbols = symbols_from_environment();
    p.words = words_from_environment();
    if (const char* log = std::getenv("PCSCREEN_TERMINAL_LOG"); log && *log)
        p.log = std::fopen(log, "ae");

    // The signals that end the presenter, and the resize, come through one descriptor: the
    // main loop ends cleanly whatever arrives.
    sigset_t sigs;
    sigemptyset(&sigs);
    for (int s : {SIGWINCH, SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1}) sigaddset(&sigs, s);
    pthread_sigmask(SIG_BLOCK, &sigs, nullptr);
    signal(SIGPIPE, SIG_IGN);
    int sig_fd = signalfd(-1, &sigs, SFD_CLOEXEC);
    int event = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

    saved_ok = tcgetattr(in_fd, &saved) == 0;
    at_cleanup(give_back);
    if (saved_ok) {
        struct termios raw = raw_modes(saved);
        tcsetattr(in_fd, TCSANOW, &raw);
    }
    bool host_key = false;
    p.caps = ask_terminal(in_fd, out_fd, 1500, &host_key);
    log_line(p, std::string("caps ") + graphics_name(p.caps.graphics) + " colours " +
                    std::to_string(static_cast<int>(p.caps.colours)) + " sync " +
                    std::to_string(p.caps.synchronized));
    write_all(out_fd, enter_sequence, sizeof enter_sequence - 1);
    terminal_size(p);
    int owner_fd = started ? presenter::owner_handle(p.adapter->owner_pid) : -1;

    // Read before the first frame: a change while it is drawn makes another.
    std::uint32_t seen = p.adapter->changes.load();
    draw(p, true);
    // Both outlive this call: the watching thread runs until the process ends.
    static presenter::ChangeWatch changes;
    static int change_event = -1;
    change_event = event;
    changes.changed = tell_loop;
    changes.context = &change_event;
    presenter::watch_changes(changes, seen);
    log_line(p, "ready");
    presenter::say_ready(status_fd);

    Input ended = host_key ? Input::host_key : Input::go_on;
    long long first_change = 0, last_change = 0; // of changes not yet drawn, 0: none
    bool running = !host_key;
    while (running) {
        struct pollfd fds[4] = {
            {in_fd, POLLIN, 0}, {sig_fd, POLLIN, 0}, {event, POLLIN, 0}, {owner_fd, POLLIN, 0}};
        int timeout = -1;
        if (first_change) {
            long long due = std::min(last_change + quiet_ms * 1000000LL,
                                     first_change + longest_wait_ms * 1000000LL);
            timeout =
                static_cast<int>(std::max(0LL, (due - presenter::now_ns() + 999999) / 1000000));
        }
        int n = poll(fds, owner_fd >= 0 ? 4 : 3, timeout);
        if (n < 0 && errno != EINTR) break;
        if (n <= 0) {
            if (first_change) {
                first_change = last_change = 0;
                draw(p, false);
            }
            continue;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            Input in = read_input(p);
            if (in != Input::go_on) {
                ended = in;
                break;
            }
        }
        if (fds[1].revents & POLLIN) {
            struct signalfd_siginfo si {};
            if (read(sig_fd, &si, sizeof si) == sizeof si) {
                if (si.ssi_signo == SIGWINCH) {
                    terminal_size(p);
                    log_line(p, "resize " + std::to_string(p.cols) + "x" + std::to_string(p.rows));
                    draw(p, true);
                } else if (si.ssi_signo == SIGUSR1 && started) {
                    // The program ends and leaves its screen: it stays until a key.
                    p.staying = true;
                    p.hint_pending = true;
                    log_line(p, "staying");
                    draw(p, false);
                } else {
                    running = false;
                }
            }
        }
        if (fds[2].revents & POLLIN) {
            // The notice first, then ready for the next: the other way round a change in
            // between would be read here and never noticed again.
            std::uint64_t count;
            (void)!read(event, &count, sizeof count);
            presenter::change_taken(changes);
            long long t = presenter::now_ns();
            if (!first_change) first_change = t;
            last_change = t;
        }
        if (owner_fd >= 0 && (fds[3].revents & POLLIN)) running = false; // the program ended
    }
    // Started by the program: the host key and a terminal that went away end its input, as a
    // closed window does.
    if (started && ended != Input::go_on) keyboard::close_input();
    log_line(p, ended == Input::host_key  ? "host key"
                : ended == Input::hang_up ? "hang-up"
                                          : "end");
    give_back();
    if (started) release_presenter(*p.adapter);
    if (p.log) std::fclose(p.log);
    return 0;
}

} // namespace pc::terminal
