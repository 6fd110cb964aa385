// SDL events turned into the few kinds the window procedure knows. SDL sends
// no text for Return, Backspace, Tab and Escape, so their key presses (with
// repeats) become characters here.
#include "platform/events.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// Holds a copy of the last polled event, so the pointer given to listeners and by
// platform_current_event stays valid after a poll returns. The next successful poll overwrites
// what it points to.
SDL_Event g_current;
bool g_have_current = false;
std::vector<PlatformEventListener> g_listeners;

int key_char_of(SDL_Keycode key) {
    switch (key) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return 13;
        case SDLK_BACKSPACE:
            return 8;
        case SDLK_TAB:
            return 9;
        case SDLK_ESCAPE:
            return 27;
        default:
            return 0;
    }
}

// Reverses key_char_of for pushed keys: 13 becomes SDLK_RETURN, which translate turns back into
// 13. Keypad Enter is never produced, and a value other than 13, 8 or 9 becomes Escape.
SDL_Keycode keycode_of(int key_char) {
    switch (key_char) {
        case 13:
            return SDLK_RETURN;
        case 8:
            return SDLK_BACKSPACE;
        case 9:
            return SDLK_TAB;
        default:
            return SDLK_ESCAPE;
    }
}

// Starts from a cleared event, so whatever no case claims stays Other with window 0. Key releases
// and mouse events fill in just the window and also stay Other.
void translate(const SDL_Event& e, PlatformEvent& out) {
    out = PlatformEvent{};
    switch (e.type) {
        case SDL_WINDOWEVENT:
            out.window = e.window.windowID;
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) out.kind = PlatformEventKind::FocusGained;
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) out.kind = PlatformEventKind::FocusLost;
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) out.kind = PlatformEventKind::Close;
            break;
        case SDL_QUIT:
            out.kind = PlatformEventKind::Quit;
            break;
        case SDL_TEXTINPUT:
            out.kind = PlatformEventKind::Text;
            out.window = e.text.windowID;
            static_assert(sizeof out.text >= sizeof e.text.text);
            std::memcpy(out.text, e.text.text, sizeof e.text.text);
            out.text[sizeof out.text - 1] = 0;
            break;
        case SDL_KEYDOWN:
            out.window = e.key.windowID;
            // Zero means the key types none of the four control characters; the event then stays
            // Other, as printable text arrives separately as SDL_TEXTINPUT.
            if (int c = key_char_of(e.key.keysym.sym)) {
                out.kind = PlatformEventKind::KeyChar;
                out.key_char = c;
            }
            break;
        case SDL_KEYUP:
            out.window = e.key.windowID;
            break;
        case SDL_MOUSEMOTION:
            out.window = e.motion.windowID;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            out.window = e.button.windowID;
            break;
        case SDL_MOUSEWHEEL:
            out.window = e.wheel.windowID;
            break;
        default:
            break;
    }
}

void push(SDL_Event& e) {
    e.common.timestamp = SDL_GetTicks();
    SDL_PushEvent(&e);
}
}  // namespace

// Returns true for events that translate to Other as well, so a caller can keep polling until the
// queue is empty. On false, the caller's event is left unchanged.
bool platform_event_poll(PlatformEvent& event) {
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return false;
    SDL_Event e;
    if (!SDL_PollEvent(&e)) return false;
    g_current = e;
    g_have_current = true;
    // Runs after g_current is set, so a listener calling platform_current_event sees this same
    // event. A listener must not add or remove listeners here, since that would change the vector
    // being walked.
    for (PlatformEventListener l : g_listeners) l(&g_current);
    translate(e, event);
    return true;
}

const void* platform_current_event() { return g_have_current ? &g_current : nullptr; }

void platform_event_listener_add(PlatformEventListener listener) {
    // A listener added twice is kept once, so it is called once per event.
    if (std::find(g_listeners.begin(), g_listeners.end(), listener) == g_listeners.end())
        g_listeners.push_back(listener);
}

void platform_event_listener_remove(PlatformEventListener listener) {
    g_listeners.erase(std::remove(g_listeners.begin(), g_listeners.end(), listener), g_listeners.end());
}

void platform_event_push_focus(WindowHandle window, bool gained) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window;
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    push(e);
}

void platform_event_push_close(WindowHandle window) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    push(e);
}

void platform_event_push_text(WindowHandle window, const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = window;
    // Copies at most one byte less than the array holds; the zeroed event supplies the terminator.
    // Null gives an empty text.
    std::strncpy(e.text.text, utf8 ? utf8 : "", sizeof e.text.text - 1);
    push(e);
}

void platform_event_push_key(WindowHandle window, int key_char, bool repeat) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = window;
    e.key.state = SDL_PRESSED;
    // translate ignores this flag, so a repeat yields another KeyChar; raw listeners can still
    // tell it apart.
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = keycode_of(key_char);
    e.key.keysym.scancode = SDL_GetScancodeFromKey(e.key.keysym.sym);
    push(e);
}

void platform_event_flush() {
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
    // Pumping first brings the system's pending events into SDL's queue, so the flush drops them
    // too. Dropped events reach no listener and leave g_current as it was.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}
