/*
 * Fills in, checks and changes the adapter's shared memory for whichever process has it mapped.
 * Writers reach the mapping through adapter(), store their data and then call note_change(), so
 * that a process woken in wait_for_change() finds the new content in place. The voice path and the
 * words span many atomics, so a sequence number brackets them: writers make it odd, then even, and
 * readers copy and compare. The functions that prepare, validate or read an adapter take it as an
 * argument and so do not attach to one.
 */
#include "pc/hardware/adapter.h"

#include "pc/hardware/adapter_storage.h"
#include "pc/hardware/key_ring.h"
#include "pc/hardware/modes.h"
#include "pc/host/futex.h"
#include "pc/host/process.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pc {
namespace {

// Indexed by the numeric value of Card, so the order must follow the enum. An entry missing at the
// end would be a null pointer, which the loops over this table cannot take.
constexpr const char* card_names[card_count] = {
    "vga", "mcga", "ega", "ega64", "egamono", "cga", "herc", "8514", "att400", "pc3270", "none"};

} // namespace

[[noreturn]] void adapter_fail(const std::string& message) {
    std::fprintf(stderr, "pcscreen: %s\n", message.c_str());
    // Runs the registered exit handlers, so this is not for use inside a signal handler.
    std::exit(3);
}

Card card_from_environment() {
    const char* name = std::getenv("PCSCREEN_CARD");
    Card card = Card::vga;
    // Unset and empty both keep VGA; only a non-empty name that parse_card() rejects ends the
    // process.
    if (name && *name && !parse_card(name, card)) {
        std::string known;
        for (const char* n : card_names) known += std::string(known.empty() ? "" : ", ") + n;
        adapter_fail(std::string("unknown card \"") + name +
                     "\" in PCSCREEN_CARD (known: " + known + ")");
    }
    return card;
}

namespace {

void clear_text_memory(AdapterFile& a, std::uint8_t mode) {
    const ModeGeometry* g = mode_geometry(mode);
    // Offset of the mode's segment within `memory`: B800h gives B8000h - A0000h = 18000h. The mode
    // must be one that mode_geometry() knows, as the result is used unchecked.
    std::uint32_t base = g->segment * 16u - video_memory_base;
    for (int i = 0; i < 80 * 25; ++i) {
        a.memory[base + 2 * i] = ' ';
        // Grey on black. With a zero attribute, text written later without its own attribute would
        // be black on black.
        a.memory[base + 2 * i + 1] = 0x07;
    }
}

} // namespace

void initialise_adapter(AdapterFile& a, Card card) {
    // Zero also means even sequence numbers, no owner, no presenter and no waiters. It must come
    // first, since it would wipe the keyboard ring's lock and everything else set below.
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

void store_title(AdapterFile& a, const char* name) {
    std::size_t i = 0;
    // Stops one short of the array to leave room for the terminator: a title holds at most 63
    // bytes and longer names are cut.
    for (; name[i] && i + 1 < std::size(a.title); ++i) a.title[i].store(name[i]);
    a.title[i].store('\0');
}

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
    // The value may come from a file another process can write, so it is range-checked before
    // indexing.
    return i >= 0 && i < card_count ? card_names[i] : "?";
}

bool parse_card(const std::string& name, Card& card) {
    for (int i = 0; i < card_count; ++i)
        if (name == card_names[i]) {
            card = static_cast<Card>(i);
            return true;
        }
    // `card` is left as it was, which lets callers preset a default.
    return false;
}

std::string validate_adapter(const void* data, std::size_t size) {
    // The order matters: the size is checked before any field is read, and signature and version
    // before fields whose offsets depend on the layout.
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
    // The limits come from the current mode, so the mode has to be known first. With 25 rows, row
    // 24 passes and row 25 fails.
    if (a->cursor_row >= g->rows || a->cursor_col >= g->cols) return "cursor outside the screen";
    const KeyRing& k = a->keyboard;
    if (k.head >= key_ring_size || k.tail >= key_ring_size) return "damaged keyboard ring";
    return {};
}

std::uint8_t* video_pointer(std::uint16_t segment, std::uint16_t offset, std::uint32_t length) {
    std::uint32_t linear = segment * 16u + offset;
    // Tested before the subtraction, which is unsigned and would wrap to a huge offset.
    if (linear < video_memory_base) return nullptr;
    std::uint32_t start = linear - video_memory_base;
    // Comparing with the space left avoids start + length, which could overflow. A zero length
    // exactly at the end passes and gives a pointer that must not be dereferenced.
    if (start > video_memory_size || length > video_memory_size - start) return nullptr;
    return adapter().memory + start;
}

void poke(std::uint16_t segment, std::uint16_t offset, const void* data, std::uint32_t length) {
    std::uint32_t linear = segment * 16u + offset;
    if (linear < video_memory_base || linear >= video_memory_base + video_memory_size) return;
    std::uint32_t start = linear - video_memory_base;
    // Only the end is clipped: 16 bytes at BFFF:0008 start at offset 1FFF8h, so 8 are copied. A
    // start outside the region was dropped above, without a change noted.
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
        // The kernel compares the word with `seen` again before sleeping, so a bump since the load
        // above returns at once. There is one wait and no loop: after a timeout or an early
        // wake-up the result can still equal `seen`, and callers must compare.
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
    // Equality fails too, because the terminator needs a byte: 1023 bytes fit. The check precedes
    // any store, so a refused path leaves the earlier one intact.
    if (path.size() >= std::size(a.voice_path)) return false;
    // Odd while the path is being written: a reader that sees an odd or changed number
    // reads again.
    std::uint32_t s = a.voice_sequence.load();
    // Setting the low bit, rather than adding one, also recovers from a writer that died midway: 4
    // goes to 5 and then 6, and a leftover 5 stays 5 and then becomes 6.
    a.voice_sequence.store(s | 1u);
    for (std::size_t i = 0; i < std::size(a.voice_path); ++i)
        a.voice_path[i].store(i < path.size() ? path[i] : '\0');
    a.voice_sequence.store((s | 1u) + 1u);
    note_change();
    return true;
}

std::uint32_t announced_voice(const AdapterFile& a, std::string& path) {
    // Bounded, so a writer that died with the number odd cannot hang the reader; giving up looks
    // the same as no voice announced.
    for (int tries = 0; tries < 1000; ++tries) {
        std::uint32_t before = a.voice_sequence.load();
        if (before & 1u) continue;
        std::string copy;
        for (const Shared<char>& c : a.voice_path) {
            char ch = c.load();
            if (!ch) break;
            copy += ch;
        }
        // The copy may mix two paths, so it reaches the caller only if the number did not move
        // meanwhile.
        if (a.voice_sequence.load() != before) continue;
        path = copy;
        return before;
    }
    path.clear();
    return 0;
}

bool publish_words(const std::string& text, std::uint32_t lines, std::uint64_t fingerprint) {
    AdapterFile& a = adapter();
    // The length is stored separately and no terminator is needed, so a text of exactly
    // words_capacity bytes fits.
    if (text.size() > words_capacity) return false;
    std::uint32_t s = a.words_sequence.load();
    a.words_sequence.store(s | 1u);
    for (std::size_t i = 0; i < text.size(); ++i) a.words_text[i].store(text[i]);
    // Bytes of a longer earlier text stay behind in words_text; this size keeps readers from them.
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
    // No steady copy was obtained: empty text, the same as when no words are published.
    return {};
}

} // namespace pc
