// The game screen's size and quarter turn as the input side reads them,
// through plain functions so the mouse and joystick need not know the
// graphics object. Without a graphics object the screen is upright.
#pragma once

#include <cstdint>

// The raw orientation field (0 upright, 1 cw, 2 upside down, 3 ccw); 0
// without a graphics object.
std::int32_t screen_orientation();
// The picture size in window pixels; false without a graphics object.
bool screen_size(std::int32_t& width, std::int32_t& height);
// Game <-> window coordinates by the orientation; identity without a
// graphics object.
void screen_orient_point(int x, int y, int& wx, int& wy);
void screen_unorient_point(int wx, int wy, int& x, int& y);
