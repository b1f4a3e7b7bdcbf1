#include "pc/hardware/adapter.h"

#include "pc/hardware/adapter_sweep.h"
#include "pc/hardware/adapter_watch.h"
#include "pc/hardware/key_ring.h"
#include "pc/hardware/modes.h"
#include "pc/host/cleanup.h"
#include "pc/host/futex.h"
#include "pc/host/process.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pc {
namespace {

constexpr const char* card_names[card_count] = {
    "vga", "mcga", "ega", "ega64", "egamono", "cga", "herc", "8514", "att400", "pc3270", "none"};

AdapterFile* attached = nullptr;
bool created_here = false;
std::string attached_path;
char removal_path[4096];
bool keep_after_exit = false;
void (*created_hook)() = nullptr;

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "pcscreen: %s\n", message.c_str());
    std::exit(3);
}

Card card_from_environment() {
    const char* name = std::getenv("PCSCREEN_CARD");
    Card card = Card::vga;
    if (name && *name && !parse_card(name, card)) {
        std::string known;
        for (const char* n : card_names) known += std::string(known.empty() ? "" : ", ") + n;
        fail(std::string("unknown card \"") + name + "\" in PCSCREEN_CARD (known: " + known + ")");
    }
    return card;
}

std::string runtime_directory() {
    for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* dir = std::getenv(var);
        struct stat st {};
        if (dir && *dir && stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && access(dir, W_OK) == 0)
            return dir;
    }
    return "/tmp";
}

void clear_text_memory(AdapterFile& a, std::uint8_t mode) {
    const ModeGeometry* g = mode_geometry(mode);
    std::uint32_t base = g->segment * 16u - video_memory_base;
    for (int i = 0; i < 80 * 25; ++i) {
        a.memory[base + 2 * i] = ' ';
        a.memory[base + 2 * i + 1] = 0x07;
    }
}

void initialise(AdapterFile& a, Card card) {
    std::memset(static_cast<void*>(&a), 0, sizeof a); // a fresh file: no process maps it yet
    std::memcpy(a.magic, adapter_magic, sizeof a.magic);
    a.layout_version = adapter_layout_version;
    a.file_size = sizeof(AdapterFile);
    a.card = static_cast<std::uint8_t>(card);
    a.bios_mode = card_start_mode(card);
    clear_text_memory(a, a.bios_mode);
    std::memset(a.text_layer, ' ', sizeof a.text_layer);
    key_ring::initialise(a.keyboard);
}

AdapterFile* map_file(int fd, const std::string& path) {
    void* p = mmap(nullptr, sizeof(AdapterFile), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) fail("cannot map " + path + ": " + std::strerror(errno));
    return static_cast<AdapterFile*>(p);
}

void store_title(AdapterFile& a, const char* name) {
    std::size_t i = 0;
    for (; name[i] && i + 1 < std::size(a.title); ++i) a.title[i].store(name[i]);
    a.title[i].store('\0');
}

// Set when another program cut the mapped file short: nothing of it may be read any more.
volatile std::sig_atomic_t mapping_lost = 0;

void remove_adapter() {
    // Runs at exit or from a signal handler: only async-signal-safe calls.
    if (!attached || !removal_path[0]) return;
    if (mapping_lost) {
        // Cut short under this process: its header may be gone too, and is not read. A file
        // made here that no program can use any more is removed.
        unlink(removal_path);
        return;
    }
    std::int32_t window = attached->presenter.pid.load();
    if (keep_after_exit && process_alive(window)) {
        // The window takes the file over only while it still shows it; one that is closing
        // has set window_keeps back to none, and then the file goes here.
        std::uint32_t showing = window_keeps_showing;
        if (attached->window_keeps.compare_exchange_strong(showing, window_keeps_left)) return;
    }
    unlink(removal_path);
}

// Another process that cuts the file short while it is mapped makes every access past the new
// end a SIGBUS. The program then ends as on a damaged adapter, with a message and status 3,
// not a crash. The fault may land anywhere, inside stdio or with a lock held, so the handler
// does only what is async-signal-safe: it marks the mapping lost (the clean-ups then leave it
// alone), runs the clean-ups, writes its message with write(2) and ends with _exit.
char cut_short_message[4200];
char* mapped = nullptr;
struct sigaction previous_bus_action;

void on_bus_error(int sig, siginfo_t* info, void* context) {
    char* base = mapped;
    auto* at = static_cast<char*>(info->si_addr);
    if (!base || at < base || at >= base + sizeof(AdapterFile)) {
        // Not the adapter's: what would have happened without this handler.
        if (previous_bus_action.sa_flags & SA_SIGINFO) {
            previous_bus_action.sa_sigaction(sig, info, context);
            return;
        }
        sigaction(sig, &previous_bus_action, nullptr);
        return; // the access faults again
    }
    mapping_lost = 1;
    (void)!write(STDERR_FILENO, cut_short_message, std::strlen(cut_short_message));
    run_cleanups();
    _exit(3);
}

void catch_cut_short(AdapterFile* a, const std::string& path) {
    std::snprintf(cut_short_message, sizeof cut_short_message,
                  "pcscreen: the adapter %s (PCSCREEN) was cut short by another program while in "
                  "use\n",
                  path.c_str());
    if (mapped) return; // a process attaches once
    struct sigaction sa {};
    sa.sa_sigaction = on_bus_error;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGBUS, &sa, &previous_bus_action);
    mapped = reinterpret_cast<char*>(a);
}

AdapterFile* attach(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ELOOP)
        fail(path + " (PCSCREEN) is a symbolic link; name the adapter file itself");
    if (fd < 0)
        fail("cannot open the adapter " + path + " named by PCSCREEN: " + std::strerror(errno));
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        fail(path + " (PCSCREEN) is not an adapter file: not a regular file");
    if (static_cast<std::size_t>(st.st_size) != sizeof(AdapterFile))
        fail(path + " (PCSCREEN) is not an adapter file: its size is " +
             std::to_string(st.st_size) + " bytes, not " + std::to_string(sizeof(AdapterFile)));
    // Kept open for the process's life: its lock tells a sweep that the file is in use.
    if (!hold_adapter(fd)) fail("the adapter " + path + " (PCSCREEN) was removed as left behind");
    AdapterFile* a = map_file(fd, path);
    catch_cut_short(a, path);
    std::string why = validate_adapter(a, sizeof(AdapterFile));
    if (!why.empty()) fail(path + " (PCSCREEN) is not an adapter file: " + why);
    return a;
}

} // namespace

std::string title(const AdapterFile& a) {
    std::string t;
    for (const Shared<char>& c : a.title) {
        char ch = c.load();
        if (!ch) break;
        t += ch;
    }
    return t;
}

const char* card_name(Card card) {
    auto i = static_cast<int>(card);
    return i >= 0 && i < card_count ? card_names[i] : "?";
}

bool parse_card(const std::string& name, Card& card) {
    for (int i = 0; i < card_count; ++i)
        if (name == card_names[i]) {
            card = static_cast<Card>(i);
            return true;
        }
    return false;
}

std::string validate_adapter(const void* data, std::size_t size) {
    if (size < sizeof(AdapterFile)) return "the file is too short";
    const auto* a = static_cast<const AdapterFile*>(data);
    if (std::memcmp(a->magic, adapter_magic, sizeof a->magic) != 0) return "wrong signature";
    if (a->layout_version != adapter_layout_version)
        return "layout version " + std::to_string(a->layout_version) + ", this program knows " +
               std::to_string(adapter_layout_version);
    if (a->file_size != sizeof(AdapterFile)) return "the size it records is wrong";
    if (a->card >= card_count) return "unknown card number " + std::to_string(a->card);
    const ModeGeometry* g = mode_geometry(a->bios_mode);
    if (!g) return "unknown video mode " + std::to_string(a->bios_mode);
    if (a->hercules_graphics > 1) return "damaged Hercules state";
    if (a->cursor_row >= g->rows || a->cursor_col >= g->cols) return "cursor outside the screen";
    const KeyRing& k = a->keyboard;
    if (k.head >= key_ring_size || k.tail >= key_ring_size) return "damaged keyboard ring";
    return {};
}

std::string create_adapter_file(const std::string& wanted) {
    Card card = card_from_environment();
    std::string path = wanted;
    int fd;
    if (path.empty()) {
        std::string templ = runtime_directory() + "/pcscreen-XXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        fd = mkostemp(buf.data(), O_CLOEXEC);
        if (fd < 0)
            fail("cannot create an adapter in " + runtime_directory() + ": " +
                 std::strerror(errno));
        path = buf.data();
    } else {
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) fail("cannot create the adapter " + path + ": " + std::strerror(errno));
    }
    if (fchmod(fd, 0600) != 0 || ftruncate(fd, sizeof(AdapterFile)) != 0)
        fail("cannot size the adapter " + path + ": " + std::strerror(errno));
    AdapterFile* a = map_file(fd, path);
    close(fd);
    initialise(*a, card);
    munmap(a, sizeof(AdapterFile));
    return path;
}

AdapterFile& adapter() {
    if (attached) return *attached;
    const char* env = std::getenv("PCSCREEN");
    if (env && *env) {
        attached_path = env;
        attached = attach(attached_path);
        return *attached;
    }
    // Adapters of this user that killed programs left behind go before a new one is made.
    remove_stale_adapters(runtime_directory());
    attached_path = create_adapter_file("");
    attached = attach(attached_path);
    created_here = true;
    attached->owner_pid = static_cast<std::int32_t>(getpid());
    // The window's title names the program on the screen: its maker, until another says.
    store_title(*attached, program_invocation_short_name);
    std::snprintf(removal_path, sizeof removal_path, "%s", attached_path.c_str());
    // Removed at the end, however it comes: by this process, or by its watcher when this
    // process is killed outright.
    watch_implicit_adapter(*attached, removal_path);
    at_cleanup(remove_adapter);
    setenv("PCSCREEN", attached_path.c_str(), 1);
    if (created_hook) created_hook();
    return *attached;
}

void on_adapter_created(void (*fn)()) {
    created_hook = fn;
}

void keep_screen_after_exit() {
    keep_after_exit = true;
}

bool screen_kept_after_exit() {
    return keep_after_exit && created_here;
}

const std::string& adapter_path() {
    return attached_path;
}

std::uint8_t* video_pointer(std::uint16_t segment, std::uint16_t offset, std::uint32_t length) {
    std::uint32_t linear = segment * 16u + offset;
    if (linear < video_memory_base) return nullptr;
    std::uint32_t start = linear - video_memory_base;
    if (start > video_memory_size || length > video_memory_size - start) return nullptr;
    return adapter().memory + start;
}

void poke(std::uint16_t segment, std::uint16_t offset, const void* data, std::uint32_t length) {
    std::uint32_t linear = segment * 16u + offset;
    if (linear < video_memory_base || linear >= video_memory_base + video_memory_size) return;
    std::uint32_t start = linear - video_memory_base;
    std::uint32_t n = std::min(length, video_memory_size - start);
    std::memcpy(adapter().memory + start, data, n);
    note_change();
}

// Every character the BIOS draws is a change, so the wake-up, a system call, is made only when
// someone sleeps on the counter. A sleeper counts itself in before it looks at the counter,
// a writer bumps the counter before it looks at the sleepers (both sequentially consistent):
// either the writer sees the sleeper, or the sleeper sees the new count and does not sleep.
// A sleeper killed while counted in only costs every later change its wake-up call.
void note_change() {
    AdapterFile& a = adapter();
    a.changes.fetch_add(1);
    if (a.change_waiters.load() != 0) futex_wake_all(reinterpret_cast<std::uint32_t*>(&a.changes));
}

std::uint32_t wait_for_change(std::uint32_t seen, int timeout_ms) {
    AdapterFile& a = adapter();
    std::atomic<std::uint32_t>& changes = a.changes;
    a.change_waiters.fetch_add(1);
    std::uint32_t now = changes.load();
    if (now == seen) {
        futex_wait(reinterpret_cast<std::uint32_t*>(&a.changes), seen, timeout_ms);
        now = changes.load();
    }
    a.change_waiters.fetch_sub(1);
    return now;
}

void set_title(const char* name) {
    AdapterFile& a = adapter();
    store_title(a, name);
    note_change();
}

bool announce_voice(const std::string& path) {
    AdapterFile& a = adapter();
    if (path.size() >= std::size(a.voice_path)) return false;
    // Odd while the path is being written: a reader that sees an odd or changed number
    // reads again.
    std::uint32_t s = a.voice_sequence.load();
    a.voice_sequence.store(s | 1u);
    for (std::size_t i = 0; i < std::size(a.voice_path); ++i)
        a.voice_path[i].store(i < path.size() ? path[i] : '\0');
    a.voice_sequence.store((s | 1u) + 1u);
    note_change();
    return true;
}

std::uint32_t announced_voice(const AdapterFile& a, std::string& path) {
    for (int tries = 0; tries < 1000; ++tries) {
        std::uint32_t before = a.voice_sequence.load();
        if (before & 1u) continue;
        std::string copy;
        for (const Shared<char>& c : a.voice_path) {
            char ch = c.load();
            if (!ch) break;
            copy += ch;
        }
        if (a.voice_sequence.load() != before) continue;
        path = copy;
        return before;
    }
    path.clear();
    return 0;
}

bool publish_words(const std::string& text, std::uint32_t lines, std::uint64_t fingerprint) {
    AdapterFile& a = adapter();
    if (text.size() > words_capacity) return false;
    std::uint32_t s = a.words_sequence.load();
    a.words_sequence.store(s | 1u);
    for (std::size_t i = 0; i < text.size(); ++i) a.words_text[i].store(text[i]);
    a.words_size.store(static_cast<std::uint32_t>(text.size()));
    a.words_lines.store(lines);
    a.words_fingerprint.store(fingerprint);
    a.words_sequence.store((s | 1u) + 1u);
    note_change();
    return true;
}

PublishedWords published_words(const AdapterFile& a) {
    for (int tries = 0; tries < 1000; ++tries) {
        std::uint32_t before = a.words_sequence.load();
        if (before & 1u) continue;
        PublishedWords words;
        // The size is another process's word: never more than the area holds.
        std::uint32_t size = std::min(a.words_size.load(), words_capacity);
        words.text.resize(size);
        for (std::uint32_t i = 0; i < size; ++i) words.text[i] = a.words_text[i].load();
        words.lines = a.words_lines.load();
        words.fingerprint = a.words_fingerprint.load();
        if (a.words_sequence.load() != before) continue;
        return words;
    }
    return {};
}

} // namespace pc
