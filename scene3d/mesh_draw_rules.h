// The arithmetic mesh drawing decides before it touches GL: which two frames
// are blended and by how much, how many vertices can be drawn when frames
// differ in length, the cel-shading ramp column, the object-space inverse of
// a level matrix and the scale a level applies. Pure, so each is a table test.
#pragma once

#include <cstdint>

struct TweenFrames {
    int32_t main = 0;   // the frame the blend moves towards
    int32_t other = 0;  // the frame drawn unchanged at a factor of 0
    float factor = 0.0f;
};

// Without the range flag frame_b is the main frame and the factor is used as
// given. With it, t = a + (b - a) x tween (a tween outside 0..1 taken as
// |fmod(tween, 1)|) picks the pair around t and the factor between them.
// Both frames are clamped to 0..frame_count - 1.
TweenFrames choose_tween_frames(int32_t frame_a, int32_t frame_b, float tween, bool range_flag,
                                int32_t frame_count);

// Vertices a draw may read: the draw list's count, cut to the shorter of the
// two frames' triangle lists so no list is read past its end; a multiple of 3.
int32_t drawn_vertex_count(int32_t draw_list, int32_t main_triangles, int32_t other_triangles);

// The ramp column of a cel-shaded vertex: N . L of the drawn normal and the
// unit vector towards the light, clamped to 0.05 .. 0.95. A surface's shade
// then depends on its facing only, so a flat floor is one band.
float cel_shade(const float normal[3], const float to_light[3]);

// Gauss-Jordan inverse with partial pivoting (largest magnitude in the
// column). False (out untouched) when a pivot is 0.
bool invert_gauss_jordan(const float m[16], float out[16]);

// The largest length of the first three columns; exactly 1 when the 3x3
// part is the identity, so unscaled objects cull on their own radius.
float matrix_column_scale(const float m[16]);
// Mean of the three column lengths; exactly 1 for an identity 3x3 part.
float matrix_mean_scale(const float m[16]);

// (x, y, z, 1) through the column-major matrix.
void transform_point(const float m[16], const float p[3], float out[3]);
