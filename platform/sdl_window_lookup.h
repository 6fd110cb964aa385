// The SDL window behind a window id, for the platform files that talk to SDL
// about a window. An id of a window that is gone gives null, so every caller
// treats a stale handle as "no window".
#pragma once

#include <SDL.h>

#include "platform/window.h"

inline SDL_Window* sdl_window_of(WindowHandle window) { return window ? SDL_GetWindowFromID(window) : nullptr; }
