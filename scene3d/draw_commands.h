// The program's commands that draw into a 3D frame: objects at a frame or
// between two, sprites as camera-facing billboards and text at a world
// point. Object numbers outside 0..4095 and sprites outside 0..32767 draw
// nothing; without a scene nothing happens.
#pragma once

#include <cstdint>

#include "core/rt_string.h"

// Binds the command layer's texture pair, then draws frame `frame` as it is.
void scene3d_draw_object(int32_t object, int32_t frame);
// Binds the pair, then draws between frames a and b (flag != 0: the range rule).
void scene3d_draw_object_tween(int32_t object, int32_t frame_a, int32_t frame_b, double tween, int32_t flag);
// The sprite as a quad facing the camera at the point, culling -1 while it
// draws and the program's cull mode afterwards.
void scene3d_draw_billboard(int32_t sprite, double x, double y, double z, double scale);
// Text in the current font at a world point: size 0 upright at the point's
// window position, else a billboard of that size; flags != 0 proportional.
void scene3d_print_text_at(const RtString* text, double x, double y, double z, double size, int32_t flags);
