// The one polygon list of the program: free-form 2D geometry built a vertex at a time and
// drawn in one call. Its sprite field is also the sprite bound on texture unit 0, which the
// textured draws of sprite_draw read to decide whether to hand GL texture coordinates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/grow_list.h"

struct PolyVertex {
    float x, y;        // pixels of the 2D projection
    float u, v;        // texture coordinates
    uint8_t r, g, b, a;
};

enum PolyMode : int32_t { POLY_FAN = 0, POLY_TRIANGLES = 1, POLY_STRIP = 2 };

struct PolyList {
    int32_t duplicate_next = 0;  // the next vertex is stored twice (a new strip begins)
    float v_scale = 0.0f;        // 1 / texture height of the sprite
    float u_scale = 0.0f;        // 1 / texture width
    int32_t coloured = 0;        // some vertex is not white, or alpha was below 1 at the draw
    int32_t mode = POLY_FAN;
    int32_t sprite = -1;         // bound sprite, -1 = untextured
    GrowList<PolyVertex> vertices;
};

extern PolyList poly_list;

// Joins the vertices that follow as a new strip (repeats the last vertex and the next one).
void poly_new_strip();
