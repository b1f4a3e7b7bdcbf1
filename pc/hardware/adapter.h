// The display adapter: one memory-mapped file shared by every program of a session.
// It outlives the process that wrote it, so a picture left by one program is still on the
// screen when the next one draws over it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pthread.h>
#include <string>

namespace pc {

// Card kinds, as named by PCSCREEN_CARD.
enum class Card : std::uint8_t {
    vga,
    mcga,
    ega,
    ega64,
    egamono,
    cga,
    herc,
    ibm8514,
    att400,
    pc3270,
    none,
};
inline constexpr int card_count = 11;

// Name as in PCSCREEN_CARD; parse gives false for an unknown name.
const char* card_name(Card card);
bool parse_card(const std::string& name, Card& card);

// BIOS mode numbers the adapter knows. Hercules graphics is not a BIOS mode: the BIOS keeps
// 07h and the hardware shows the graphics pages (AdapterFile::hercules_graphics).
inline constexpr std::uint8_t mode_text_colour = 0x03;
inline constexpr std::uint8_t mode_text_mono = 0x07;
inline constexpr std::uint8_t mode_cga_640x200 = 0x06;
inline constexpr std::uint8_t mode_ega_640x350 = 0x10;
inline constexpr std::uint8_t mode_vga_640x480 = 0x11;
inline constexpr std::uint8_t mode_vga_640x480_16 = 0x12; // one plane shown, as 11h

inline constexpr int key_ring_size = 16;
inline constexpr int text_layer_rows = 30;
inline constexpr int text_layer_cols = 80;
inline constexpr std::uint32_t video_memory_size = 0x20000; // A0000h-BFFFFh
inline constexpr std::uint32_t video_memory_base = 0xA0000;
inline constexpr std::uint32_t words_capacity = 2048;

// A field that several processes read and write through the mapping: only ever touched
// atomically (the file is the contract between them, so no plain access can slip in). These
// atomics are lock-free, hence plain memory of their own size, fine in a shared mapping.
template <typename T> using Shared = std::atomic<T>;
static_assert(Shared<std::uint8_t>::is_always_lock_free &&
              Shared<std::uint16_t>::is_always_lock_free &&
              Shared<std::uint32_t>::is_always_lock_free &&
              Shared<std::int32_t>::is_always_lock_free && Shared<char>::is_always_lock_free &&
              Shared<std::uint64_t>::is_always_lock_free);
static_assert(sizeof(Shared<std::uint32_t>) == 4 && sizeof(Shared<std::uint8_t>) == 1);

// The keyboard ring: keys as the BIOS gives them (scan code << 8 | ASCII). Any process may
// add or take keys (pc/hardware/key_ring.h); `lock` guards head, tail and keys: a robust,
// process-shared mutex, so a holder that dies gives it up; `sequence` is the futex word
// readers sleep on.
struct alignas(8) KeyRing {
    // Forty bytes, eight-aligned, on every host, so that the fields after it stay where they are.
    union {
        pthread_mutex_t lock;
        unsigned char lock_storage[40];
    };
    Shared<std::uint32_t> sequence;
    Shared<std::uint32_t> head;
    Shared<std::uint32_t> tail;
    Shared<std::uint32_t> closed; // 1: no more keys will come (the window was closed)
    Shared<std::uint16_t> keys[key_ring_size];
};

// The presenter: the one process at a time that shows the screen to a person and that the
// machine deals with (pc/hardware/presenter_record.h). The machine knows what it owns, never
// what it is.
struct PresenterRecord {
    Shared<std::int32_t> pid;       // 0 if none; one that has ended may be left behind
    Shared<std::uint32_t> owns;     // presenter_owns_* bits
    Shared<std::uint64_t> terminal; // device (st_rdev) of the terminal it took over, 0 if none
};
inline constexpr std::uint32_t presenter_owns_keyboard = 1; // its keys are the machine's keys
inline constexpr std::uint32_t presenter_owns_speaker = 2;  // the voices play where it is

// The layout of the file, the same for every program that maps it. The fields of the header
// are Shared; the text layer and video memory are memory as on the card, ordered for readers
// by the change counter that follows every write.
struct AdapterFile {
    char magic[8];                          // written once, before any other process maps the file
    std::uint32_t layout_version;           // likewise
    std::uint32_t file_size;                // likewise
    Shared<std::uint8_t> card;              // Card
    Shared<std::uint8_t> bios_mode;         // current BIOS video mode
    Shared<std::uint8_t> hercules_graphics; // 1: Hercules card showing its graphics pages
    Shared<std::uint8_t> no_sound;          // 1: SAY found no sound device here; presenters say so
    Shared<std::uint8_t> cursor_row;        // BIOS cursor, 0-based
    Shared<std::uint8_t> cursor_col;
    Shared<std::uint16_t> change_waiters;   // processes sleeping on `changes` (wait_for_change)
    Shared<std::uint32_t> changes;          // change counter, bumped after every write; futex word
    Shared<std::uint32_t> journal_sequence; // numbers the journal's screens across processes
    Shared<std::uint32_t> beeps;            // bumped by every BEL the BIOS is asked to sound
    Shared<std::int32_t> owner_pid;         // process that made the adapter implicitly, 0 if none
    PresenterRecord presenter;              // who shows the screen
    Shared<std::uint32_t> window_keeps; // window_keeps_*: who removes an adapter made implicitly
    Shared<char> title[64];             // program on the screen, for the window title (title())
    KeyRing keyboard;
    // Graphics modes: the character last drawn by the BIOS in each cell of the mode's grid.
    std::uint8_t text_layer[text_layer_rows][text_layer_cols];
    // The speaker where the presenter owns it: SAY names the voice file it plays.
    Shared<std::uint32_t> voice_sequence; // odd while voice_path is written, then bumped again
    Shared<char> voice_path[1024];        // absolute path of the voice file, for the browser
    alignas(4096) std::uint8_t memory[video_memory_size]; // at physical address A0000h
    // Words that stand for the screen's first `words_lines` graphics lines while those lines
    // hold what `words_fingerprint` was taken of (pc/monitor/picture_words.h): the picture
    // of a phrase as text, for presenters that show it so. Written like voice_path.
    Shared<std::uint32_t> words_sequence;
    Shared<std::uint32_t> words_size; // bytes of words_text, 0: none
    Shared<std::uint32_t> words_lines;
    Shared<std::uint32_t> reserved1;
    Shared<std::uint64_t> words_fingerprint;
    Shared<char> words_text[words_capacity];
};

// The layout every program agrees on: a change here is a new adapter_layout_version.
static_assert(sizeof(pthread_mutex_t) <= 40);
static_assert(offsetof(AdapterFile, layout_version) == 8 && offsetof(AdapterFile, file_size) == 12);
static_assert(offsetof(AdapterFile, card) == 16 && offsetof(AdapterFile, bios_mode) == 17 &&
              offsetof(AdapterFile, hercules_graphics) == 18 &&
              offsetof(AdapterFile, cursor_row) == 20 && offsetof(AdapterFile, cursor_col) == 21 &&
              offsetof(AdapterFile, change_waiters) == 22);
static_assert(offsetof(AdapterFile, changes) == 24 &&
              offsetof(AdapterFile, journal_sequence) == 28 && offsetof(AdapterFile, beeps) == 32 &&
              offsetof(AdapterFile, owner_pid) == 36 && offsetof(AdapterFile, presenter) == 40 &&
              offsetof(PresenterRecord, owns) == 4 && offsetof(PresenterRecord, terminal) == 8 &&
              sizeof(PresenterRecord) == 16 && offsetof(AdapterFile, window_keeps) == 56 &&
              offsetof(AdapterFile, title) == 60);
static_assert(offsetof(AdapterFile, keyboard) == 128 && offsetof(KeyRing, sequence) == 40 &&
              offsetof(KeyRing, head) == 44 && offsetof(KeyRing, tail) == 48 &&
              offsetof(KeyRing, closed) == 52 && offsetof(KeyRing, keys) == 56 &&
              sizeof(KeyRing) == 88);
static_assert(offsetof(AdapterFile, text_layer) == 216 &&
              offsetof(AdapterFile, voice_sequence) == 2616 &&
              offsetof(AdapterFile, voice_path) == 2620 && offsetof(AdapterFile, memory) == 4096 &&
              offsetof(AdapterFile, words_sequence) == 4096 + video_memory_size &&
              offsetof(AdapterFile, words_fingerprint) == 4096 + video_memory_size + 16 &&
              offsetof(AdapterFile, words_text) == 4096 + video_memory_size + 24 &&
              // The words fill part of one more page (the file is pages, as memory is aligned).
              sizeof(AdapterFile) == 4096 + video_memory_size + 4096 &&
              24 + words_capacity <= 4096);

// The title shown for the adapter (what set_title() wrote last).
std::string title(const AdapterFile& a);

// AdapterFile::window_keeps. The maker of an implicit adapter removes it when it ends, unless
// it leaves it to its window (keep_screen_after_exit): then the window removes it on closing.
inline constexpr std::uint32_t window_keeps_none = 0;    // no window that could take it over
inline constexpr std::uint32_t window_keeps_showing = 1; // a window shows it, the maker runs
inline constexpr std::uint32_t window_keeps_left = 2;    // the maker ended, left it to the window

inline constexpr char adapter_magic[8] = {'V', 'L', 'D', 'R', 'P', 'C', 'A', '1'};
inline constexpr std::uint32_t adapter_layout_version = 5;

// Attaches to the adapter named by PCSCREEN, or creates one (and sets PCSCREEN for the
// children) when it is unset. An adapter made this way is removed again when the process
// ends, unless a window has taken it over. A foreign or damaged file ends the process with
// a message on standard error and exit status 3: it is never trusted.
AdapterFile& adapter();

// Registers what runs once in a process right after it has made its adapter implicitly
// (PCSCREEN is then set for its children): the program's monitor shows the new screen there.
// The adapter itself knows nothing of who shows it.
void on_adapter_created(void (*fn)());

// In the process that made its adapter: its window stays when the process ends, showing the
// screen until a key or the close button (the viewer run on its own). Elsewhere no effect.
void keep_screen_after_exit();

// True in the process that made its adapter once keep_screen_after_exit() was called: a
// presenter in its terminal shows the screen on until a key before the process ends.
bool screen_kept_after_exit();

// The path of the attached adapter file.
const std::string& adapter_path();

// Creates a new adapter file at `path` (empty: a fresh name in $XDG_RUNTIME_DIR or the temp
// directory) with the card of PCSCREEN_CARD, and gives its path. Used by `pcscreen new`.
// Ends the process with a message when the file cannot be made.
std::string create_adapter_file(const std::string& path);

// Checks a mapped file; gives an empty string when it is a valid adapter, else the reason.
std::string validate_adapter(const void* data, std::size_t size);

// Pointer into video memory at segment:offset, or nullptr when [address, address + length)
// leaves A0000h-BFFFFh. Callers that write through it call note_change() afterwards.
std::uint8_t* video_pointer(std::uint16_t segment, std::uint16_t offset, std::uint32_t length);

// Copies `length` bytes into video memory at segment:offset (clipped to the region) and
// notes the change.
void poke(std::uint16_t segment, std::uint16_t offset, const void* data, std::uint32_t length);

// Bumps the change counter and wakes whoever waits on it (the window).
void note_change();

// Waits until the change counter differs from `seen` or `timeout_ms` passes (-1: forever).
// Gives the counter's value at the end.
std::uint32_t wait_for_change(std::uint32_t seen, int timeout_ms);

// Sets the program name shown in the window title.
void set_title(const char* name);

// Names the voice file (an absolute path) being played, for a presenter that owns the
// speaker; false when the path does not fit.
bool announce_voice(const std::string& path);

// The voice last announced and its number (0: none yet).
std::uint32_t announced_voice(const AdapterFile& a, std::string& path);

// Puts words that stand for the first `lines` graphics lines while they hold `fingerprint`
// (empty `text`: none); false when the text does not fit.
bool publish_words(const std::string& text, std::uint32_t lines, std::uint64_t fingerprint);

// The words last published, the lines they stand for and the fingerprint of those lines.
struct PublishedWords {
    std::string text;
    std::uint32_t lines = 0;
    std::uint64_t fingerprint = 0;
};
PublishedWords published_words(const AdapterFile& a);

} // namespace pc
