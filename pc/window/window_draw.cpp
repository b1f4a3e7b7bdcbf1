/*
 * Draws the picture on the window's software surface, in two steps: the scale and place are
 * settled first, then a range of surface rows is filled. The layout and the last picture live in
 * the caller's WindowPicture, so the same object has to come back on each call. While the surface
 * size, picture size and fill setting stay the same, the new picture is compared with the kept one
 * to find the band of rows to redraw.
 */
#include "pc/window/window_draw.h"

#include <SDL2/SDL_surface.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace pc::window {
namespace {

// With these masks 0xRRGGBB is already the surface's own pixel value, so surface_pixel() can skip
// SDL_MapRGB.
bool plain_xrgb(const SDL_Surface* s) {
    const SDL_PixelFormat* f = s->format;
    return f->BytesPerPixel == 4 && f->Rmask == 0xFF0000 && f->Gmask == 0xFF00 && f->Bmask == 0xFF;
}

// One surface pixel from 0xRRGGBB.
std::uint32_t surface_pixel(const SDL_Surface* s, std::uint32_t rgb) {
    if (plain_xrgb(s)) return rgb;
    return SDL_MapRGB(s->format, static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                      static_cast<Uint8>(rgb));
}

// Takes a value already mapped by surface_pixel(). memcpy is used because a 3-byte pixel need not
// lie on an aligned address.
void put(SDL_Surface* s, int x, int y, std::uint32_t value) {
    auto* row = static_cast<std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
    int bpp = s->format->BytesPerPixel;
    if (bpp == 4)
        std::memcpy(row + 4 * x, &value, 4);
    else if (bpp == 2) {
        auto v = static_cast<std::uint16_t>(value);
        std::memcpy(row + 2 * x, &v, 2);
    } else if (bpp == 3) {
        std::memcpy(row + 3 * x, &value, 3); // little-endian hosts
    }
}

void layout(WindowPicture& p, const render::Image& img, int sw, int sh) {
    p.surface_w = sw;
    p.surface_h = sh;
    p.laid_out_fill = p.fill;
    // Whole division: a 640 x 480 picture on 1500 x 1000 gives min(2, 2) = 2, so 1280 x 960 at
    // (110, 20). With fill, f is about 2.08, scale becomes 0 and the width 1333.
    p.scale = std::min(sw / img.width, sh / img.height);
    double f = std::min(static_cast<double>(sw) / img.width, static_cast<double>(sh) / img.height);
    // Filling, a whole multiple stays only where it is the largest fit itself.
    if (p.fill && p.scale >= 1 && f != p.scale) p.scale = 0;
    if (p.scale >= 1) {
        p.dst.w = img.width * p.scale;
        p.dst.h = img.height * p.scale;
    } else {
        // At least one pixel each way, because draw_rows() divides by both.
        p.dst.w = std::max(1, static_cast<int>(img.width * f));
        p.dst.h = std::max(1, static_cast<int>(img.height * f));
    }
    p.dst.x = (sw - p.dst.w) / 2;
    p.dst.y = (sh - p.dst.h) / 2;
}

// Surface rows [y0, y1) of the picture, by nearest neighbour.
void draw_rows(SDL_Surface* s, const WindowPicture& p, const render::Image& img, int y0, int y1) {
    std::vector<std::uint32_t> line(static_cast<std::size_t>(p.dst.w));
    int last_src = -1;
    for (int y = y0; y < y1; ++y) {
        int sy = static_cast<int>(static_cast<long>(y - p.dst.y) * img.height / p.dst.h);
        // An enlarged picture repeats each source row, so the converted line is reused until the
        // source row changes.
        if (sy != last_src) {
            const std::uint32_t* in = &img.pixels[static_cast<std::size_t>(sy) * img.width];
            for (int x = 0; x < p.dst.w; ++x)
                line[x] = surface_pixel(s, in[static_cast<long>(x) * img.width / p.dst.w]);
            last_src = sy;
        }
        if (s->format->BytesPerPixel == 4) {
            std::memcpy(static_cast<std::uint8_t*>(s->pixels) +
                            static_cast<std::ptrdiff_t>(y) * s->pitch + 4 * p.dst.x,
                        line.data(), 4 * line.size());
        } else {
            for (int x = 0; x < p.dst.w; ++x) put(s, p.dst.x + x, y, line[x]);
        }
    }
}

} // namespace

bool draw_picture(SDL_Window* window, WindowPicture& p, render::Image img, bool full) {
    SDL_Surface* s = SDL_GetWindowSurface(window);
    if (!s || img.width <= 0 || img.height <= 0) return false;
    bool same_layout = s->w == p.surface_w && s->h == p.surface_h && img.width == p.shown.width &&
                       img.height == p.shown.height && p.fill == p.laid_out_fill;
    if (!same_layout) layout(p, img, s->w, s->h);
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    // Without a whole multiple a picture row has no fixed number of surface rows, so no band can
    // be worked out.
    bool whole = full || !same_layout || p.scale < 1;
    int first = 0, last = img.height; // picture rows to draw
    if (!whole) {
        // Equal pictures run first up to img.height; the second loop then stops at once and
        // nothing is drawn. Rows 32 to 47 changed at scale 2 redraw surface rows 64 to 95 below
        // dst.y.
        while (first < img.height &&
               std::equal(&img.pixels[static_cast<std::size_t>(first) * img.width],
                          &img.pixels[static_cast<std::size_t>(first + 1) * img.width],
                          &p.shown.pixels[static_cast<std::size_t>(first) * img.width]))
            ++first;
        while (last > first &&
               std::equal(&img.pixels[static_cast<std::size_t>(last - 1) * img.width],
                          &img.pixels[static_cast<std::size_t>(last) * img.width],
                          &p.shown.pixels[static_cast<std::size_t>(last - 1) * img.width]))
            --last;
    }
    if (whole) {
        // Clears the borders too, where an earlier layout may have left pixels.
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
        draw_rows(s, p, img, p.dst.y, p.dst.y + p.dst.h);
    } else if (first < last) {
        draw_rows(s, p, img, p.dst.y + first * p.scale, p.dst.y + last * p.scale);
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    if (whole) {
        SDL_UpdateWindowSurface(window);
    } else if (first < last) {
        SDL_Rect r = {p.dst.x, p.dst.y + first * p.scale, p.dst.w, (last - first) * p.scale};
        SDL_UpdateWindowSurfaceRects(window, &r, 1);
    }
    // Kept for the next call's comparison; img must not be used after this.
    p.shown = std::move(img);
    return true;
}

} // namespace pc::window
