#include "pc/bios/keyboard.h"

#include "pc/bios/terminal_keys.h"
#include "pc/hardware/adapter.h"
#include "pc/host/cleanup.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <linux/futex.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace pc::keyboard {
namespace {

void (*wait_hook)() = nullptr;

enum class Source { redirected, null_device, terminal };

Source decide_source() {
    struct stat st {};
    if (fstat(0, &st) != 0) return Source::null_device;
    if (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
        return Source::redirected;
    if (isatty(0)) return Source::terminal;
    return Source::null_device;
}

Source source() {
    static const Source s = decide_source();
    return s;
}

long futex(std::uint32_t* word, int op, std::uint32_t value,
           const struct timespec* timeout = nullptr) {
    return syscall(SYS_futex, word, op, value, timeout, nullptr, 0);
}

// The ring's lock. A holder that died would leave it taken, so a waiter takes it over after
// a long wait instead of hanging.
void lock_ring(KeyRing& ring) {
    std::atomic_ref<std::uint32_t> lock(ring.lock);
    for (int spins = 0; lock.exchange(1, std::memory_order_acquire) != 0; ++spins) {
        if (spins > 100000) break;
        sched_yield();
    }
}

void unlock_ring(KeyRing& ring) {
    std::atomic_ref<std::uint32_t>(ring.lock).store(0, std::memory_order_release);
}

void wake(KeyRing& ring) {
    std::atomic_ref<std::uint32_t>(ring.sequence).fetch_add(1);
    futex(&ring.sequence, FUTEX_WAKE, INT_MAX);
}

bool pop(Key& key) {
    KeyRing& ring = adapter().keyboard;
    lock_ring(ring);
    std::uint32_t head = ring.head % key_ring_size, tail = ring.tail % key_ring_size;
    bool got = head != tail;
    if (got) {
        std::uint16_t v = ring.keys[head];
        key = {static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>(v >> 8)};
        ring.head = (head + 1) % key_ring_size;
    }
    unlock_ring(ring);
    return got;
}

bool window_alive() {
    std::int32_t pid = adapter().window_pid;
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

// Raw mode for the terminal on standard input, restored however the process ends.
struct termios saved_termios;
bool termios_saved = false;

void restore_terminal() {
    if (termios_saved) tcsetattr(0, TCSANOW, &saved_termios);
}

void terminal_reader() {
    TerminalDecoder decoder;
    unsigned char buf[64];
    for (;;) {
        ssize_t n = read(0, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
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

bool read_redirected(Key& key) {
    unsigned char c;
    for (;;) {
        ssize_t n = read(0, &c, 1);
        if (n == 1) break;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
    // A byte 0 is Ctrl-2, the key that types it; scan code 0 would make it Ctrl-Break.
    key = {c, c == 0 ? std::uint8_t{0x03} : scan_for_ascii(c)};
    return true;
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

void on_key_wait(void (*fn)()) {
    wait_hook = fn;
}

bool push_key(Key key) {
    KeyRing& ring = adapter().keyboard;
    lock_ring(ring);
    std::uint32_t head = ring.head % key_ring_size, tail = ring.tail % key_ring_size;
    std::uint32_t next = (tail + 1) % key_ring_size;
    bool room = next != head;
    if (room) {
        ring.keys[tail] = static_cast<std::uint16_t>(key.scan << 8 | key.ascii);
        ring.tail = next;
    }
    unlock_ring(ring);
    if (room) wake(ring);
    return room;
}

void close_input() {
    KeyRing& ring = adapter().keyboard;
    std::atomic_ref<std::uint32_t>(ring.closed).store(1);
    wake(ring);
}

bool read_key(Key& key) {
    if (wait_hook) wait_hook();
    Source s = source();
    if (s == Source::redirected) return read_redirected(key);
    if (s == Source::null_device && !window_alive()) return false;
    if (s == Source::terminal) start_terminal_reader();
    KeyRing& ring = adapter().keyboard;
    for (;;) {
        std::uint32_t seen = std::atomic_ref<std::uint32_t>(ring.sequence).load();
        if (pop(key)) return true;
        if (std::atomic_ref<std::uint32_t>(ring.closed).load()) return false;
        if (s == Source::null_device) {
            // Only the window sends keys: a window that was killed outright never says so.
            if (!window_alive()) return false;
            struct timespec second = {1, 0};
            futex(&ring.sequence, FUTEX_WAIT, seen, &second);
            continue;
        }
        futex(&ring.sequence, FUTEX_WAIT, seen);
    }
}

bool key_waiting() {
    if (source() == Source::redirected) {
        struct pollfd p = {0, POLLIN, 0};
        return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
    }
    KeyRing& ring = adapter().keyboard;
    lock_ring(ring);
    bool waiting = ring.head % key_ring_size != ring.tail % key_ring_size;
    unlock_ring(ring);
    return waiting;
}

void flush() {
    if (source() == Source::redirected) return; // a key file has no type-ahead to drop
    KeyRing& ring = adapter().keyboard;
    lock_ring(ring);
    ring.head = ring.tail % key_ring_size;
    unlock_ring(ring);
}

} // namespace pc::keyboard
