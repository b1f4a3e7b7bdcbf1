#include "pc/window/window_full_screen.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace pc::window {
namespace {

// The window named by the root's _NET_SUPPORTING_WM_CHECK, or 0.
Window supporting_window(Display* d, Window of, Atom check) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window w = 0;
    if (XGetWindowProperty(d, of, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data)
        w = *reinterpret_cast<Window*>(data);
    if (data) XFree(data);
    return w;
}

// A window manager runs when the root names a window that names itself (a manager that died
// leaves the root's property behind, pointing at nothing). Other display servers always have
// a compositor that manages windows.
bool window_manager_present(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    Display* d = info.info.x11.display;
    Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Window named = supporting_window(d, DefaultRootWindow(d), check);
    if (named == 0) return false;
    // A stale window id is an X error; it must not end the program.
    XErrorHandler old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    bool alive = supporting_window(d, named, check) == named;
    XSync(d, False);
    XSetErrorHandler(old);
    return alive;
}

} // namespace

void toggle_full_screen(SDL_Window* window, FullScreen& f) {
    if (f.on) {
        f.on = false;
        if (!f.by_hand) {
            SDL_SetWindowFullscreen(window, 0);
            return;
        }
        SDL_SetWindowSize(window, f.windowed.w, f.windowed.h);
        SDL_SetWindowPosition(window, f.windowed.x, f.windowed.y);
        return;
    }
    f.on = true;
    SDL_GetWindowPosition(window, &f.windowed.x, &f.windowed.y);
    SDL_GetWindowSize(window, &f.windowed.w, &f.windowed.h);
    f.by_hand = !window_manager_present(window);
    if (!f.by_hand) {
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    SDL_Rect display{};
    int index = SDL_GetWindowDisplayIndex(window);
    if (SDL_GetDisplayBounds(index < 0 ? 0 : index, &display) != 0) {
        f.on = false;
        return;
    }
    SDL_SetWindowPosition(window, display.x, display.y);
    SDL_SetWindowSize(window, display.w, display.h);
    SDL_RaiseWindow(window);
}

} // namespace pc::window
