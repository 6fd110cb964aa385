// The game window as the platform sees it: created hidden with the GL
// attributes the runtime asks for, named by an id rather than a pointer, so
// a handle kept after the window is gone is harmless (every call ignores it).
#pragma once

#include <cstdint>
#include <string>

// A window as the runtime hands it around: the platform's window id, 0 for
// none. Ids, unlike pointers, stay harmless after the window is gone.
using WindowHandle = std::uint32_t;

// What the GL drawable of a new window must offer.
struct PlatformGlAttributes {
    int colour_bits = 24;  // 16 asks for 5/6/5, anything else 8/8/8
    int depth_bits = 24;
    int stencil_bits = 8;
    int samples = 0;  // multisampling; 0 = none
};

// Starts the video subsystem once; false (with platform_last_error) when
// there is no display.
bool platform_video_init();
// Stops the video subsystem: every window goes and the display returns to
// its desktop mode. Shutdown's last step.
void platform_video_quit();
// The last error text of the platform layer (never null).
const char* platform_last_error();

// A hidden OpenGL-capable window with a client area of w x h, or 0.
WindowHandle platform_window_create(const char* title_cp1252, int w, int h, const PlatformGlAttributes& attributes);
void platform_window_destroy(WindowHandle window);
bool platform_window_exists(WindowHandle window);

void platform_window_show(WindowHandle window);
void platform_window_hide(WindowHandle window);
bool platform_window_is_shown(WindowHandle window);
void platform_window_raise(WindowHandle window);

// Titles are the runtime's 8-bit text (Windows-1252); the platform wants UTF-8.
void platform_window_set_title(WindowHandle window, const char* title_cp1252);
std::string platform_window_get_title(WindowHandle window);

void platform_window_set_position(WindowHandle window, int x, int y);
bool platform_window_get_position(WindowHandle window, int& x, int& y);
void platform_window_set_size(WindowHandle window, int w, int h);  // client area
bool platform_window_get_size(WindowHandle window, int& w, int& h);
bool platform_window_drawable_size(WindowHandle window, int& w, int& h);

// Windows-1252 <-> UTF-8 at the platform boundary; characters outside
// Windows-1252 become '?'.
std::string platform_cp1252_to_utf8(const char* text);
std::string platform_utf8_to_cp1252(const char* text);
