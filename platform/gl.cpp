// GL contexts and entry points through SDL. Context attributes are left at
// their defaults, which gives the driver's compatibility context: the 2D and
// 3D code draw with the fixed-function pipeline.
#include "platform/gl.h"

#include <SDL.h>

#include "platform/sdl_window_lookup.h"

namespace {
// One slot for the whole process: setting a new observer replaces the former one, and null makes a
// swap call nothing.
void (*g_swap_observer)(uint32_t) = nullptr;
}  // namespace

PlatformGlContext platform_gl_create_context(uint32_t window) {
    SDL_Window* w = sdl_window_of(window);
    return w ? SDL_GL_CreateContext(w) : nullptr;
}

// An unknown window or a null context takes the release path, so true can also mean that no
// context is current any more.
bool platform_gl_make_current(uint32_t window, PlatformGlContext context) {
    SDL_Window* w = sdl_window_of(window);
    if (!w || !context) return SDL_GL_MakeCurrent(nullptr, nullptr) == 0;
    return SDL_GL_MakeCurrent(w, context) == 0;
}

void platform_gl_delete_context(PlatformGlContext context) {
    if (!context) return;
    // A context still current on this thread is released first, so that nothing stays bound to a
    // deleted one.
    if (SDL_GL_GetCurrentContext() == context) SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(context);
}

PlatformGlContext platform_gl_current_context() { return SDL_GL_GetCurrentContext(); }

void platform_gl_set_swap_observer(void (*observer)(uint32_t)) { g_swap_observer = observer; }

void platform_gl_swap(uint32_t window) {
    // Runs before the swap because the back buffer still holds the finished frame; after it those
    // contents are undefined. It is called even when the id resolves to no window.
    if (g_swap_observer) g_swap_observer(window);
    if (SDL_Window* w = sdl_window_of(window)) SDL_GL_SwapWindow(w);
}

void* platform_gl_get_proc(const char* name) { return SDL_GL_GetProcAddress(name); }

bool platform_gl_set_swap_interval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

// Sets the interval to the value just read, so success shows that it can be set while leaving it
// as it was.
bool platform_gl_swap_control_available() { return SDL_GL_SetSwapInterval(SDL_GL_GetSwapInterval()) == 0; }

int platform_gl_samples() {
    int buffers = 0, samples = 0;
    if (SDL_GL_GetAttribute(SDL_GL_MULTISAMPLEBUFFERS, &buffers) != 0 || buffers == 0) return 0;
    // A failed query also gives 0, so callers cannot tell it from a drawable without
    // multisampling.
    if (SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples) != 0) return 0;
    return samples;
}
