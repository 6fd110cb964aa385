// The platform's event queue, reduced to what the window procedure handles:
// focus changes, close requests and typed characters. Other parts of the
// platform layer (input, audio) may listen to the raw events as they pass.
#pragma once

#include <cstdint>

#include "platform/window.h"

enum class PlatformEventKind : uint8_t {
    Other,  // nothing the window procedure handles
    FocusGained,
    FocusLost,
    Close,    // the user closed the window
    Quit,     // the session or a signal asks the program to end
    Text,     // typed text, UTF-8 in `text`
    KeyChar,  // a key that types a control character (13, 8, 9, 27) in `key_char`
};

struct PlatformEvent {
    PlatformEventKind kind = PlatformEventKind::Other;
    uint32_t window = 0;  // 0 when the event belongs to no window
    int key_char = 0;
    char text[32] = {};
};

// Takes the next event off the queue; false when the queue is empty.
bool platform_event_poll(PlatformEvent& event);

// The raw event most recently taken off the queue (a `const SDL_Event*`),
// for a program that wants to look at it; null before the first.
const void* platform_current_event();

// Listeners see every raw event as it is taken off the queue.
using PlatformEventListener = void (*)(const void* raw_event);
void platform_event_listener_add(PlatformEventListener listener);
void platform_event_listener_remove(PlatformEventListener listener);

// Puts events on the queue as the system would; for tests and replays.
void platform_event_push_focus(WindowHandle window, bool gained);
void platform_event_push_close(WindowHandle window);
void platform_event_push_text(WindowHandle window, const char* utf8);
// `key_char` is 13, 8, 9 or 27; a repeat comes from holding the key.
void platform_event_push_key(WindowHandle window, int key_char, bool repeat);
// Drops every waiting event.
void platform_event_flush();
