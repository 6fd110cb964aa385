// The program's commands for 3D models: building objects vertex by vertex,
// the normal mode, finding a free slot, loading, saving, stripping and
// scaling objects, and counting and copying out their triangles. They act on
// the current scene; object numbers outside 0..4095 do nothing.
#pragma once

#include <cstdint>

#include "core/rt_array.h"
#include "core/rt_string.h"

// Starts building an object in a slot (emptying it), its vertices forming strips until a
// colour code below says otherwise; scene3d_end_object compiles it for drawing.
void scene3d_begin_object(int32_t object);
// Sends later vertices to animation frame `frame` (0 first), adding empty frames up to it.
void scene3d_select_frame(int32_t frame);
// The normal given to the vertices added after it.
void scene3d_set_normal(double x, double y, double z);
// colour: 0x00BBGGRR, or 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD (-1, -2, -3) to
// start separate triangles, a strip or a fan.
void scene3d_add_vertex(double x, double y, double z, double u, double v, int32_t colour);
// Starts a new strip in the object being built (as a vertex of colour -2 does).
void scene3d_begin_strip();
// Compiles the object for drawing; an object of two vertices or fewer, or with frames of unequal
// vertex counts (printed to the debugger output), leaves its slot empty.
void scene3d_end_object();

// normal_mode := n % 3 with the sign of n (-1 and -2 make no normals).
void scene3d_set_draw_mode(int32_t n);
// The highest slot not in use, -1 when all are.
int32_t scene3d_find_free_object();

// Empties the slot, resolves the name (disk first, then the media archive)
// and loads it; a name found nowhere leaves the slot empty.
void scene3d_load_object(const RtString* file, int32_t object);
// 1 when mesh 0 of the object was written as a .ddd file, else 0.
int32_t scene3d_save_object(const RtString* file, int32_t object);
// Reduces every mesh of the object to a three-vertex stub, freeing its geometry.
void scene3d_strip_object(int32_t object);
// Scales every mesh of the object by (sx, sy, sz) about its origin; an empty slot is skipped.
void scene3d_scale_object(int32_t object, double sx, double sy, double sz);
// Triangles in frame 0 of all the object's meshes.
int32_t scene3d_count_triangles(int32_t object);
// Triangle t of frame f across the object's meshes into a 3 x 9 array
// (corner; x, y, z, u, v, colour as unsigned, nx, ny, nz); zeros when there
// is no such triangle.
void scene3d_get_triangles(int32_t object, int32_t frame, int32_t triangle, RtArray<double>* out);
