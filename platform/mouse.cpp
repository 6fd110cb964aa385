// Mouse state over SDL: an event watch sums movement and wheel and tracks the
// buttons and position, so reads that never pump the message queue still see
// the mouse change and tests can drive it with pushed events.
#include "platform/mouse.h"

#include <SDL.h>

#include "platform/sdl_window_lookup.h"

namespace {

// State shared by the watch, which writes it, and the read functions below. Position and buttons
// describe the present; dx, dy and wheel are running sums that platform_mouse_take_motion empties.
struct MouseLive {
    std::int32_t x = 0, y = 0;
    std::int32_t dx = 0, dy = 0, wheel = 0;
    int buttons = 0;
    int starts = 0;
};
MouseLive g_mouse;

// Other buttons give 0, which leaves the mask unchanged both when it is or-ed in and when its
// complement is and-ed.
int button_bit(Uint8 sdl_button) {
    switch (sdl_button) {
    case SDL_BUTTON_LEFT: return MOUSE_BUTTON_LEFT;
    case SDL_BUTTON_RIGHT: return MOUSE_BUTTON_RIGHT;
    case SDL_BUTTON_MIDDLE: return MOUSE_BUTTON_MIDDLE;
    default: return 0;
    }
}

int SDLCALL mouse_watch(void*, SDL_Event* e) {
    switch (e->type) {
    case SDL_MOUSEMOTION:
        g_mouse.x = e->motion.x;
        g_mouse.y = e->motion.y;
        // Adds up the relative movement SDL reports instead of comparing positions, because in
        // relative mode the mouse can move while the pointer stays put. Steps of 3 and -1 between
        // two takes are handed over as 2.
        g_mouse.dx += e->motion.xrel;
        g_mouse.dy += e->motion.yrel;
        break;
    case SDL_MOUSEBUTTONDOWN:
        g_mouse.buttons |= button_bit(e->button.button);
        break;
    case SDL_MOUSEBUTTONUP:
        g_mouse.buttons &= ~button_bit(e->button.button);
        break;
    case SDL_MOUSEWHEEL: {
        std::int32_t steps = e->wheel.y;
        // With a flipped ("natural") wheel SDL reports the opposite sign; negating gives one
        // meaning to the sum, so a flipped -1 counts as +1.
        if (e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
        g_mouse.wheel += steps;
        break;
    }
    default:
        break;
    }
    return 0;
}


}  // namespace

void platform_mouse_start() {
    // Later starts only raise the count, so sums and buttons already gathered survive them.
    if (g_mouse.starts++ > 0) return;
    g_mouse = MouseLive{};
    // The reset above also cleared the count, so this first start has to be entered again.
    g_mouse.starts = 1;
    int x = 0, y = 0;
    // Seeds position and buttons from SDL, since a button pressed before the watch was added will
    // send no further press event.
    Uint32 b = SDL_GetMouseState(&x, &y);
    g_mouse.x = x;
    g_mouse.y = y;
    if (b & SDL_BUTTON_LMASK) g_mouse.buttons |= MOUSE_BUTTON_LEFT;
    if (b & SDL_BUTTON_RMASK) g_mouse.buttons |= MOUSE_BUTTON_RIGHT;
    if (b & SDL_BUTTON_MMASK) g_mouse.buttons |= MOUSE_BUTTON_MIDDLE;
    SDL_AddEventWatch(mouse_watch, nullptr);
}

void platform_mouse_stop() {
    // A surplus stop must not take the count below zero, or the next start would not bring it to
    // one.
    if (g_mouse.starts <= 0) return;
    if (--g_mouse.starts == 0) {
        SDL_DelEventWatch(mouse_watch, nullptr);
        SDL_SetRelativeMouseMode(SDL_FALSE);
    }
}

// The three pointers must not be null. Sums are cleared only after being copied, so movement that
// arrives later belongs to the next take.
void platform_mouse_take_motion(std::int32_t* dx, std::int32_t* dy, std::int32_t* wheel) {
    SDL_PumpEvents();
    *dx = g_mouse.dx;
    *dy = g_mouse.dy;
    *wheel = g_mouse.wheel;
    g_mouse.dx = g_mouse.dy = g_mouse.wheel = 0;
}

// Reading does not clear anything: a held button shows in each call, and one pressed and released
// between two calls is not seen.
int platform_mouse_buttons() {
    SDL_PumpEvents();
    return g_mouse.buttons;
}

void platform_mouse_position(std::int32_t* x, std::int32_t* y) {
    SDL_PumpEvents();
    *x = g_mouse.x;
    *y = g_mouse.y;
}

void platform_mouse_warp(WindowHandle window, std::int32_t x, std::int32_t y) {
    SDL_Window* w = sdl_window_of(window);
    if (!w) return;
    SDL_WarpMouseInWindow(w, x, y);
    // Records the target at once, so a position read straight after the warp does not depend on a
    // motion event having arrived.
    g_mouse.x = x;
    g_mouse.y = y;
}

// Cursor and relative mode belong to the video system: once it is closed,
// SDL would reach into the display it has already let go of.
void platform_mouse_set_relative(bool relative) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_SetRelativeMouseMode(relative ? SDL_TRUE : SDL_FALSE);
}

void platform_cursor_show(bool show) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    // Goes back to the default shape before showing, in case another cursor was set; hiding leaves
    // the shape alone.
    if (show) SDL_SetCursor(SDL_GetDefaultCursor());
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool platform_window_outer_size(WindowHandle window, std::int32_t* w, std::int32_t* h) {
    SDL_Window* win = sdl_window_of(window);
    if (!win) return false;
    int cw = 0, ch = 0, top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowSize(win, &cw, &ch);
    // Not each window system can report borders; the client size then stands in for the outer
    // size. With borders of 4 left, right and bottom and 30 on top, an 800 by 600 client area
    // gives 808 by 634.
    if (SDL_GetWindowBordersSize(win, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    *w = cw + left + right;
    *h = ch + top + bottom;
    return true;
}

// Position and movement are independent here: the watch stores x and y as given and adds dx and dy
// to the sums, so a test that wants them to agree must pass matching values.
void platform_push_mouse_motion(std::int32_t x, std::int32_t y, std::int32_t dx, std::int32_t dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    SDL_PushEvent(&e);
}

void platform_push_mouse_button(int button_bit_value, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    // Takes one MOUSE_BUTTON_* bit, not a mask. Whatever is not exactly right or middle becomes
    // left, so 3 (left and right together) pushes only a left button event.
    e.button.button = button_bit_value == MOUSE_BUTTON_RIGHT    ? SDL_BUTTON_RIGHT
                      : button_bit_value == MOUSE_BUTTON_MIDDLE ? SDL_BUTTON_MIDDLE
                                                                : SDL_BUTTON_LEFT;
    e.button.clicks = 1;
    SDL_PushEvent(&e);
}

void platform_push_mouse_wheel(std::int32_t steps) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = steps;
    // With the normal direction the watch adds `steps` with its sign unchanged.
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
}
