#include "pc/bios/keyboard.h"

#include "pc/bios/terminal_keys.h"
#include "pc/hardware/adapter.h"
#include "pc/hardware/key_ring.h"
#include "pc/hardware/presenter_record.h"
#include "pc/host/cleanup.h"
#include "pc/host/process.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace pc::keyboard {
namespace {

void (*wait_hook)() = nullptr;

// ring: the terminal on standard input belongs to the presenter (its record names that
// terminal), which puts its keys into the ring; this process never reads it.
enum class Source { redirected, null_device, terminal, ring };

Source decide_source() {
    struct stat st {};
    if (fstat(0, &st) != 0) return Source::null_device;
    if (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
        return Source::redirected;
    if (isatty(0)) {
        AdapterFile& a = adapter(); // a new adapter's presenter may take the terminal
        std::uint64_t terminal = a.presenter.terminal.load();
        if (terminal != 0 && terminal == static_cast<std::uint64_t>(st.st_rdev) &&
            presenter_owning(a, presenter_owns_keyboard))
            return Source::ring;
        return Source::terminal;
    }
    return Source::null_device;
}

Source source() {
    static const Source s = decide_source();
    return s;
}

bool pop(Key& key) {
    std::uint16_t v = 0;
    if (!key_ring::pop(adapter().keyboard, v)) return false;
    key = {static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>(v >> 8)};
    return true;
}

// The presenter whose keys come through the ring, 0 if none.
pid_t presenter() {
    return presenter_owning(adapter(), presenter_owns_keyboard);
}

// A thread that sleeps until the presenter ends and then wakes this process's readers of the
// ring: a presenter killed outright never says it is gone, and its readers should know at once.
void watch_presenter(pid_t pid) {
    static std::atomic<pid_t> watched{0};
    if (watched.exchange(pid) == pid) return;
    std::thread([pid] {
        wait_process_end(pid, -1);
        key_ring::wake(adapter().keyboard);
    }).detach();
}

// Raw mode for the terminal on standard input, restored however the process ends.
struct termios saved_termios;
bool termios_saved = false;

void restore_terminal() {
    if (termios_saved) tcsetattr(0, TCSANOW, &saved_termios);
}

// Set when the terminal is gone (hung up, or its end of file): the keys already in the ring
// are still read, then the input ends, as at the end of a redirected file.
std::atomic<bool> terminal_ended{false};

void end_terminal_input() {
    terminal_ended.store(true);
    key_ring::wake(adapter().keyboard);
}

void terminal_reader() {
    TerminalDecoder decoder;
    unsigned char buf[64];
    for (;;) {
        ssize_t n = read(0, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Key key;
            decoder_flush(decoder);
            while (decoder_next(decoder, key)) push_key(key);
            return end_terminal_input();
        }
        for (ssize_t i = 0; i < n; ++i) decoder_feed(decoder, buf[i]);
        // A lone ESC is a key of its own once nothing follows it quickly.
        if (decoder_pending(decoder)) {
            struct pollfd p = {0, POLLIN, 0};
            if (poll(&p, 1, 30) == 0) decoder_flush(decoder);
        }
        Key key;
        while (decoder_next(decoder, key)) push_key(key);
    }
}

void start_terminal_reader() {
    static bool started = false;
    if (started) return;
    started = true;
    if (tcgetattr(0, &saved_termios) == 0) {
        termios_saved = true;
        at_cleanup(restore_terminal);
        struct termios raw = saved_termios;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
        raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | ISTRIP | BRKINT));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(0, TCSANOW, &raw);
    }
    std::thread(terminal_reader).detach();
}

// A key file is read as a person writes one in an editor: a line end (CR LF, a lone LF or a
// lone CR) is one Enter. Ctrl-V types the byte after it as it is, so that Ctrl-V LF is
// Ctrl-J and Ctrl-V Ctrl-V is Ctrl-V. `pending` holds a byte that key_waiting read ahead;
// `after_cr` drops the LF of a CR LF when it comes.
constexpr unsigned char literal_next = 0x16;
int pending = -1;
bool after_cr = false;

// One byte of standard input, blocking; -1 at its end.
int next_byte() {
    if (pending >= 0) {
        int c = pending;
        pending = -1;
        return c;
    }
    unsigned char c;
    for (;;) {
        ssize_t n = read(0, &c, 1);
        if (n == 1) return c;
        if (n < 0 && errno == EINTR) continue;
        return -1;
    }
}

Key key_of_byte(unsigned char c) {
    // A byte 0 is Ctrl-2, the key that types it; scan code 0 would make it Ctrl-Break.
    return {c, c == 0 ? std::uint8_t{0x03} : scan_for_ascii(c)};
}

bool read_redirected(Key& key) {
    for (;;) {
        int c = next_byte();
        if (c < 0) return false;
        bool was_after_cr = after_cr;
        after_cr = c == '\r';
        if (c == '\n' && was_after_cr) continue;
        if (c == '\r' || c == '\n') {
            key = {'\r', 0x1C};
            return true;
        }
        if (c == literal_next) {
            int typed = next_byte();
            if (typed < 0) return false;
            key = key_of_byte(static_cast<unsigned char>(typed));
            return true;
        }
        key = key_of_byte(static_cast<unsigned char>(c));
        return true;
    }
}

// Whether a key (or the end of input) can be read without waiting.
bool redirected_waiting() {
    for (;;) {
        if (pending >= 0) return true;
        struct pollfd p = {0, POLLIN, 0};
        if (poll(&p, 1, 0) != 1) return false;
        if (!(p.revents & POLLIN)) return false;
        unsigned char c;
        ssize_t n = read(0, &c, 1);
        if (n != 1) return true; // the end of input is there at once
        if (after_cr && c == '\n') {
            after_cr = false;
            continue;
        }
        pending = c;
    }
}

} // namespace

std::uint8_t scan_for_ascii(std::uint8_t ascii) {
    static const char* const rows[] = {
        // scan code of the first character of each run, then the characters
        "\x02"
        "1234567890-=",
        "\x10"
        "qwertyuiop[]",
        "\x1e"
        "asdfghjkl;'`",
        "\x2b"
        "\\zxcvbnm,./",
        "\x02"
        "!@#$%^&*()_+",
        "\x10"
        "QWERTYUIOP{}",
        "\x1e"
        "ASDFGHJKL:\"~",
        "\x2b"
        "|ZXCVBNM<>?",
    };
    switch (ascii) {
    case 8: return 0x0E;
    case 9: return 0x0F;
    case 13: return 0x1C;
    case 27: return 0x01;
    case ' ': return 0x39;
    case 10: return 0x1C;
    default: break;
    }
    if (ascii >= 1 && ascii <= 26)
        return scan_for_ascii(static_cast<std::uint8_t>('a' + ascii - 1));
    for (const char* row : rows)
        for (const char* p = row + 1; *p; ++p)
            if (static_cast<unsigned char>(*p) == ascii)
                return static_cast<std::uint8_t>(row[0] + (p - row - 1));
    return 0;
}

std::uint8_t alt_scan(std::uint8_t scan) {
    return scan >= 0x02 && scan <= 0x0D ? static_cast<std::uint8_t>(scan + 0x76) : scan;
}

void on_key_wait(void (*fn)()) {
    wait_hook = fn;
}

bool push_key(Key key) {
    return key_ring::push(adapter().keyboard,
                          static_cast<std::uint16_t>(key.scan << 8 | key.ascii));
}

void close_input() {
    key_ring::close(adapter().keyboard);
}

bool read_key(Key& key) {
    if (wait_hook) wait_hook();
    Source s = source();
    if (s == Source::redirected) return read_redirected(key);
    if (s == Source::null_device && !presenter()) return false;
    if (s == Source::terminal) start_terminal_reader();
    KeyRing& ring = adapter().keyboard;
    for (;;) {
        std::uint32_t seen = key_ring::sequence(ring);
        if (pop(key)) return true;
        if (key_ring::closed(ring)) return false;
        if (s == Source::terminal && terminal_ended.load()) return false;
        if (s == Source::null_device) {
            // Only the presenter sends keys.
            pid_t pid = presenter();
            if (!pid) return false;
            watch_presenter(pid);
        }
        key_ring::wait(ring, seen, -1);
    }
}

bool key_waiting() {
    if (source() == Source::redirected) return redirected_waiting();
    return key_ring::waiting(adapter().keyboard);
}

void flush() {
    if (source() == Source::redirected) return; // a key file has no type-ahead to drop
    key_ring::flush(adapter().keyboard);
}

} // namespace pc::keyboard
