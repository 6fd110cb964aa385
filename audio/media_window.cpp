// Sending to a media window that may be missing, as a message to no window.
#include "audio/media_window.h"

intptr_t media_send(MediaWindow* window, uint32_t message, intptr_t lparam) {
    return window ? window->send(message, lparam) : 0;
}

void media_close(MediaWindow* window) {
    if (!window) return;
    window->send(WM_CLOSE, 0);
    delete window;
}
