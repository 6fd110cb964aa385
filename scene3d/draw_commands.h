// The program's commands that draw scene objects into a 3D frame, at a frame
// or between two. Object numbers outside 0..4095 draw nothing and bind
// nothing; without a scene nothing happens.
#pragma once

#include <cstdint>

// Binds the command layer's texture pair, then draws frame `frame` as it is.
void scene3d_draw_object(int32_t object, int32_t frame);
// Binds the pair, then draws between frames a and b (flag != 0: the range rule).
void scene3d_draw_object_tween(int32_t object, int32_t frame_a, int32_t frame_b, double tween, int32_t flag);
