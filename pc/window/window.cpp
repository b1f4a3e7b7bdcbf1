#include "pc/window/window.h"

#include "pc/window/window_draw.h"
#include "pc/window/window_full_screen.h"
#include "pc/window/window_keys.h"

#include "pc/bios/keyboard.h"
#include "pc/hardware/adapter.h"
#include "pc/hardware/key_ring.h"
#include "pc/hardware/presenter_record.h"
#include "pc/monitor/png.h"
#include "pc/monitor/presenter.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace pc::window {
namespace {

// User events: what the watcher threads tell the main loop.
enum EventCode { event_repaint = 1, event_owner_ended, event_beep_done, event_note_done };

// How long the title says what Print Screen did.
constexpr Uint32 note_ms = 4000;

struct WindowState {
    AdapterFile* adapter = nullptr;
    SDL_Window* window = nullptr;
    WindowPicture picture;
    Uint32 user_event = 0;
    presenter::ChangeWatch changes; // one repaint event waits in the queue at most
    std::int32_t owner = 0;         // the process that made the adapter, 0 when it was made by hand
    bool staying = false;           // the owner has ended and left the screen to the window
    FullScreen full_screen;
    bool suppress_text = false; // the key just consumed would also type a character
    std::uint8_t last_scan = 0; // scan code of the last key, for the character it types
    std::uint32_t beeps_seen = 0;
    SDL_AudioDeviceID beep_device = 0;
    bool audio_failed = false;
    std::string title_shown;
    std::string note;      // shown in the title after a screenshot
    Uint32 note_until = 0; // SDL_GetTicks() at which the note goes
    std::FILE* log = nullptr;
};

WindowState* state = nullptr; // for the watcher threads

// PCSCREEN_WINDOW_LOG=FILE: one line for each repaint, key and screenshot, with the
// monotonic clock in nanoseconds, to measure the time from a change to its repaint.
void log_line(WindowState& w, const std::string& what) {
    presenter::log_line(w.log, what);
}

void push_event(int code) {
    SDL_Event ev{};
    ev.type = state->user_event;
    ev.user.code = code;
    SDL_PushEvent(&ev);
}

void push_repaint(void*) {
    push_event(event_repaint);
}

void push_owner_ended(void*) {
    push_event(event_owner_ended);
}

std::string wanted_title(const WindowState& w) {
    std::string name = title(*w.adapter);
    std::string t = name.empty() ? "pcscreen" : name + " - pcscreen";
    if (w.staying) t += " (ended: any key closes)";
    if (w.adapter->no_sound.load()) t += " - no sound device";
    if (!w.note.empty()) t += " - " + w.note;
    return t;
}

// Draws what is shown again, whole (after an expose, a resize or full screen).
void redraw(WindowState& w) {
    render::Image again = w.picture.shown;
    draw_picture(w.window, w.picture, std::move(again), true);
}

void update_title(WindowState& w) {
    std::string t = wanted_title(w);
    if (t == w.title_shown) return;
    w.title_shown = t;
    SDL_SetWindowTitle(w.window, t.c_str());
}

// A short tone for the BIOS bell. The audio device is opened only while it sounds, so an
// idle window keeps no audio thread awake.
void beep(WindowState& w) {
    if (w.beep_device || w.audio_failed) return;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        w.audio_failed = true;
        return;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = 22050;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    w.beep_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!w.beep_device) {
        w.audio_failed = true;
        return;
    }
    // 896 Hz, the PC bell's pitch, for a sixth of a second, as a soft square wave.
    const int n = want.freq / 6;
    std::vector<Sint16> tone(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        tone[i] = static_cast<Sint16>((i * 896 * 2 / want.freq) % 2 ? 4000 : -4000);
    SDL_QueueAudio(w.beep_device, tone.data(), static_cast<Uint32>(n * sizeof(Sint16)));
    SDL_PauseAudioDevice(w.beep_device, 0);
    SDL_AddTimer(
        300,
        [](Uint32, void*) -> Uint32 {
            push_event(event_beep_done);
            return 0;
        },
        nullptr);
}

void repaint(WindowState& w) {
    presenter::change_taken(w.changes);
    AdapterFile& a = *w.adapter;
    std::uint32_t counter = a.changes.load();
    draw_picture(w.window, w.picture, render::with_aspect(render::screen(a)), false);
    update_title(w);
    log_line(w, "repaint " + std::to_string(counter));
    std::uint32_t beeps = a.beeps.load();
    if (beeps != w.beeps_seen) {
        w.beeps_seen = beeps;
        beep(w);
    }
}

std::string screenshot_path() {
    const char* dir = std::getenv("PCSCREEN_SHOTS");
    std::string base = dir && *dir ? std::string(dir) + "/" : "";
    std::time_t t = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&t));
    std::string path = base + "pcscreen-" + stamp + ".png";
    struct stat st {};
    for (int n = 2; stat(path.c_str(), &st) == 0; ++n)
        path = base + "pcscreen-" + stamp + "-" + std::to_string(n) + ".png";
    return path;
}

// The same picture as `pcscreen shot --aspect`.
void screenshot(WindowState& w) {
    std::string path = screenshot_path();
    std::string error;
    render::Image img = render::with_aspect(render::screen(*w.adapter));
    if (render::write_png(path, img, error)) {
        w.note = "saved " + path;
        log_line(w, "shot " + path);
    } else {
        w.note = "cannot save " + path + ": " + error;
    }
    w.note_until = SDL_GetTicks() + note_ms;
    SDL_AddTimer(
        note_ms,
        [](Uint32, void*) -> Uint32 {
            push_event(event_note_done);
            return 0;
        },
        nullptr);
    update_title(w);
}

// Full screen fills the display with the picture, aspect-correct and centred; a window keeps
// to whole multiples.
void switch_full_screen(WindowState& w) {
    toggle_full_screen(w.window, w.full_screen);
    w.picture.fill = w.full_screen.on;
    log_line(w, w.full_screen.on ? (w.full_screen.by_hand ? "full-screen by-hand" : "full-screen")
                                 : "windowed");
    redraw(w);
}

void put_key(WindowState& w, keyboard::Key key) {
    log_line(w, "key " + std::to_string(key.ascii) + " " + std::to_string(key.scan));
    keyboard::push_key(key);
}

// Ends the window. Whoever still runs on the adapter sees the end of its input; a file that
// its maker left to the window is removed.
void finish(WindowState& w) {
    keyboard::close_input();
    AdapterFile& a = *w.adapter;
    std::uint32_t left = a.window_keeps.exchange(window_keeps_none);
    release_presenter(a);
    if (left == window_keeps_left) unlink(adapter_path().c_str());
}

// Gives false when the window is to close.
bool handle_key(WindowState& w, const SDL_KeyboardEvent& k) {
    KeyResult r = translate_key(k.keysym.scancode, k.keysym.sym, k.keysym.mod);
    w.suppress_text = false;
    w.last_scan = pc_scan_code(k.keysym.scancode);
    switch (r.action) {
    case KeyAction::full_screen: switch_full_screen(w); return true;
    case KeyAction::screenshot: screenshot(w); return true;
    case KeyAction::ignore: return true;
    case KeyAction::text_follows:
        if (w.staying) w.suppress_text = true;
        return !w.staying;
    case KeyAction::bios_key:
        if (w.staying) return false;
        w.suppress_text = true;
        put_key(w, r.key);
        return true;
    }
    return true;
}

void handle_text(WindowState& w, const char* text) {
    if (w.suppress_text) {
        w.suppress_text = false;
        return;
    }
    for (keyboard::Key key : text_keys(text, w.last_scan)) put_key(w, key);
    w.last_scan = 0;
}

// Gives false when the window is to close.
bool handle_user_event(WindowState& w, int code) {
    switch (code) {
    case event_repaint: repaint(w); return true;
    case event_owner_ended: {
        std::uint32_t keeps = w.adapter->window_keeps.load();
        if (keeps != window_keeps_left) return false;
        w.staying = true;
        log_line(w, "staying");
        update_title(w);
        return true;
    }
    case event_beep_done:
        if (w.beep_device) SDL_CloseAudioDevice(w.beep_device);
        w.beep_device = 0;
        return true;
    case event_note_done:
        // A later screenshot's note has its own time.
        if (!SDL_TICKS_PASSED(SDL_GetTicks(), w.note_until)) return true;
        w.note.clear();
        update_title(w);
        return true;
    default: return true;
    }
}

void event_loop(WindowState& w) {
    SDL_Event ev;
    while (SDL_WaitEvent(&ev)) {
        bool go_on = true;
        if (ev.type == w.user_event) {
            go_on = handle_user_event(w, ev.user.code);
        } else {
            switch (ev.type) {
            case SDL_QUIT: go_on = false; break;
            case SDL_KEYDOWN: go_on = handle_key(w, ev.key); break;
            case SDL_TEXTINPUT: handle_text(w, ev.text.text); break;
            case SDL_WINDOWEVENT:
                if (ev.window.event == SDL_WINDOWEVENT_CLOSE) go_on = false;
                if (ev.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    redraw(w);
                break;
            default: break;
            }
        }
        if (!go_on) {
            log_line(w, "close");
            return;
        }
    }
}

// The first window size: whole multiples of the 4:3 picture, as large as the desktop takes.
void initial_size(int pic_w, int pic_h, int& win_w, int& win_h) {
    SDL_Rect usable{};
    int k = 1;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
        k = std::max(1, std::min((usable.w - 16) / pic_w, (usable.h - 64) / pic_h));
    k = std::min(k, 3);
    win_w = pic_w * k;
    win_h = pic_h * k;
}

} // namespace

int run_window(int ready_fd) {
    WindowState w;
    state = &w;
    w.adapter = &adapter();
    AdapterFile& a = *w.adapter;
    // The window's keys are the machine's; the host plays the voices.
    if (std::int32_t other = claim_presenter(a, presenter_owns_keyboard, 0)) {
        std::fprintf(stderr, "pcscreen window: a presenter (process %d) already shows %s\n", other,
                     adapter_path().c_str());
        return 1;
    }
    if (const char* log = std::getenv("PCSCREEN_WINDOW_LOG"); log && *log)
        w.log = std::fopen(log, "ae");

    // The window may stay for long: the screen saver should still come on.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The window's own framebuffer (shared memory on X11): the rows that changed go to the
    // display alone, not a whole frame through a GL renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A display server or nothing: none of SDL's off-screen drivers, which would show nobody.
    if (!std::getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "pcscreen window: %s\n", SDL_GetError());
        release_presenter(a);
        return 1;
    }
    w.user_event = SDL_RegisterEvents(1);
    render::Image first = render::with_aspect(render::screen(a));
    int win_w = 0, win_h = 0;
    initial_size(first.width, first.height, win_w, win_h);
    w.window = SDL_CreateWindow("pcscreen", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, win_w,
                                win_h, SDL_WINDOW_RESIZABLE);
    if (!w.window || !SDL_GetWindowSurface(w.window)) {
        std::fprintf(stderr, "pcscreen window: %s\n", SDL_GetError());
        SDL_Quit();
        release_presenter(a);
        return 1;
    }

    key_ring::reopen(a.keyboard); // a new window brings new keys
    w.owner = presenter::owner(a);
    if (w.owner) {
        std::uint32_t none = window_keeps_none;
        a.window_keeps.compare_exchange_strong(none, window_keeps_showing);
    }
    w.beeps_seen = a.beeps.load();
    std::uint32_t seen = a.changes.load();
    repaint(w);
    w.changes.changed = push_repaint;
    presenter::watch_changes(w.changes, seen);
    if (w.owner) presenter::watch_owner(w.owner, push_owner_ended, nullptr);
    log_line(w, std::string("ready ") + SDL_GetCurrentVideoDriver());
    presenter::say_ready(ready_fd);
    if (ready_fd >= 0) close(ready_fd);

    event_loop(w);
    SDL_HideWindow(w.window);
    finish(w);
    if (w.log) std::fclose(w.log);
    SDL_Quit();
    return 0;
}

} // namespace pc::window
