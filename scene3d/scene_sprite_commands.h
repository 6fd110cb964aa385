// The program's commands that put 2D pictures into the 3D scene: a sprite as
// a camera-facing quad at a point, and text at a point (upright in the
// window at the point's projection, or as a camera-facing quad).
#pragma once

#include <cstdint>

#include "core/rt_string.h"

// A negative sprite, or one of 32768 and above (they do not fit the 16-bit
// number the drawing takes), draws nothing and changes nothing. Otherwise the
// quad is drawn with culling mode -1, then the mode the program last chose
// comes back.
void scene3d_draw_billboard(int32_t sprite, double x, double y, double z, double scale);
// Text in the current font at a world point: size 0 prints it upright at the
// point's window position, any other size as a quad of that size; non-zero
// flags print it proportionally.
void scene3d_print_text_at(const RtString* text, double x, double y, double z, double size, int32_t flags);
