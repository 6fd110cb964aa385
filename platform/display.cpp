// Display modes through SDL. SDL would quietly pick the nearest larger mode
// for a fullscreen request; the runtime needs the exact size, so modes are
// matched here and the drawable is checked after the switch.
#include "platform/display.h"

#include <SDL.h>

#include "platform/sdl_window_lookup.h"

namespace {

// A window SDL doesn't know, or one whose display lookup fails, counts as being on display 0.
int display_of(uint32_t window) {
    SDL_Window* w = sdl_window_of(window);
    int index = w ? SDL_GetWindowDisplayIndex(w) : 0;
    return index < 0 ? 0 : index;
}

// The first exact size match in SDL's order wins. A `bits` of 0 accepts any depth, and `found` is
// written only on success.
bool find_mode(int display, int w, int h, int bits, SDL_DisplayMode& found) {
    const int n = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(display, i, &m) != 0) continue;
        if (m.w == w && m.h == h && (bits == 0 || int(SDL_BITSPERPIXEL(m.format)) == bits)) {
            found = m;
            return true;
        }
    }
    return false;
}
}  // namespace

bool platform_desktop_mode(int& w, int& h, int& bits) {
    SDL_DisplayMode m;
    // Always display 0; the outputs stay untouched on failure.
    if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDesktopDisplayMode(0, &m) != 0) return false;
    w = m.w;
    h = m.h;
    bits = int(SDL_BITSPERPIXEL(m.format));
    return true;
}

bool platform_display_work_area(uint32_t window, PlatformRect& area) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    SDL_Rect r;
    // The fallback is the full area of display 0, even when the window is on another display.
    if (SDL_GetDisplayUsableBounds(display_of(window), &r) != 0 && SDL_GetDisplayBounds(0, &r) != 0) return false;
    area = {r.x, r.y, r.w, r.h};
    return true;
}

bool platform_display_has_mode(uint32_t window, int w, int h, int bits) {
    SDL_DisplayMode m;
    return SDL_WasInit(SDL_INIT_VIDEO) && find_mode(display_of(window), w, h, bits, m);
}

bool platform_window_enter_fullscreen(uint32_t window, int w, int h) {
    SDL_Window* win = sdl_window_of(window);
    SDL_DisplayMode mode;
    // Looked up before the window is touched, so an unlisted size fails without a mode switch.
    if (!win || !find_mode(display_of(window), w, h, 0, mode)) return false;
    // The first call only picks the mode fullscreen will use; the second switches to it.
    if (SDL_SetWindowDisplayMode(win, &mode) != 0 || SDL_SetWindowFullscreen(win, SDL_WINDOW_FULLSCREEN) != 0) {
        SDL_SetWindowFullscreen(win, 0);
        return false;
    }
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(win, &dw, &dh);
    // Compared in pixels: a 640x480 request that yields a 1280x960 drawable is undone and reported
    // as failure.
    if (dw != w || dh != h) {
        SDL_SetWindowFullscreen(win, 0);
        return false;
    }
    return true;
}

void platform_window_leave_fullscreen(uint32_t window) {
    // Flag 0 means windowed; an unknown window is ignored.
    if (SDL_Window* win = sdl_window_of(window)) SDL_SetWindowFullscreen(win, 0);
}
