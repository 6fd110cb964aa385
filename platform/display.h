// The displays: desktop size and depth, the usable work area around a
// window, exact display modes, and fullscreen on a window.
#pragma once

#include <cstdint>

struct PlatformRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Desktop of the first display; false when video is not up.
bool platform_desktop_mode(int& w, int& h, int& bits);
// The work area (the display minus panels) of the display that holds most
// of the window, or of the first display when the window is unknown.
bool platform_display_work_area(uint32_t window, PlatformRect& area);
// True when the window's display offers exactly w x h (and `bits` per pixel
// unless bits is 0).
bool platform_display_has_mode(uint32_t window, int w, int h, int bits);
// Switches the window to fullscreen in exactly w x h. Fails, leaving the
// window windowed and the display as it was, when the display cannot give
// that size.
bool platform_window_enter_fullscreen(uint32_t window, int w, int h);
// Back to a window; the display returns to its desktop mode.
void platform_window_leave_fullscreen(uint32_t window);
