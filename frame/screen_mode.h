// The screen-mode switch: a new size and windowed or fullscreen mode, with
// the input and sound objects following the window a switch may replace.
#pragma once

// A size <= 0 keeps the present one. The settings record the mode obtained:
// a refused fullscreen leaves the game windowed and `fullscreen` 0. Does
// nothing without a graphics object.
void screen_mode_apply(int width, int height, int fullscreen);

// What follows every mode change: the mouse mode applied again, the input
// object, the main window and the sound manager pointed at the graphics
// object's window, and five frames to let the window system settle.
void screen_mode_after_change();

inline constexpr int MODE_CHANGE_SETTLE_FRAMES = 5;
