// The mouse as the input object sees it: position in the focused window,
// movement and wheel sums since the last take, and the buttons, kept from the
// platform's mouse events by an event watch (reads pump first). Cursor shape,
// visibility, warping and relative mode are set here too.
#pragma once

#include <cstdint>

#include "platform/window.h"

// Button bits of a read.
inline constexpr int MOUSE_BUTTON_LEFT = 1;
inline constexpr int MOUSE_BUTTON_RIGHT = 2;
inline constexpr int MOUSE_BUTTON_MIDDLE = 4;

// Starts and stops the mouse watch (counted, like platform_input_start).
void platform_mouse_start();
void platform_mouse_stop();

// Pumps, then hands over the movement and wheel steps summed since the last
// take, and clears them.
void platform_mouse_take_motion(std::int32_t* dx, std::int32_t* dy, std::int32_t* wheel);
// Pumps, then the buttons down now (MOUSE_BUTTON_* bits).
int platform_mouse_buttons();
// Pumps, then the cursor's last position in the window's client pixels.
void platform_mouse_position(std::int32_t* x, std::int32_t* y);
// Moves the system cursor to client pixels of the window (no-op without one).
void platform_mouse_warp(WindowHandle window, std::int32_t x, std::int32_t y);
// Relative mode pins and hides the pointer and reports movement only.
void platform_mouse_set_relative(bool relative);
// Shows the arrow cursor or hides the cursor.
void platform_cursor_show(bool show);
// Outer size of the window, borders included; false without a window.
bool platform_window_outer_size(WindowHandle window, std::int32_t* w, std::int32_t* h);

// Test hooks: synthetic events through the real event queue.
void platform_push_mouse_motion(std::int32_t x, std::int32_t y, std::int32_t dx, std::int32_t dy);
void platform_push_mouse_button(int button_bit, bool down);
void platform_push_mouse_wheel(std::int32_t steps);
