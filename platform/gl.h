// OpenGL contexts on the platform's windows and entry-point lookup. A
// looked-up name can come back non-null even when the driver lacks it, so
// callers look names up only after the extension string lists them.
#pragma once

#include <cstdint>

using PlatformGlContext = void*;

// A new context for the window (made current), or null.
PlatformGlContext platform_gl_create_context(uint32_t window);
// Makes the context current on the window; window 0 or context null releases it.
bool platform_gl_make_current(uint32_t window, PlatformGlContext context);
void platform_gl_delete_context(PlatformGlContext context);
PlatformGlContext platform_gl_current_context();

void platform_gl_swap(uint32_t window);
// Called with the window just before each swap (tests; null: none).
void platform_gl_set_swap_observer(void (*observer)(uint32_t window));
void* platform_gl_get_proc(const char* name);

// 0 off, 1 vsync; false when the driver has no swap control.
bool platform_gl_set_swap_interval(int interval);
// True when the driver lets the swap interval be set (the interval stays).
bool platform_gl_swap_control_available();
// Samples per pixel of the current drawable (0 when not multisampled).
int platform_gl_samples();
