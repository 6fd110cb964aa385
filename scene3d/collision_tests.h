// Volumes against the triangles of a mesh frame: sphere, oriented box and
// cone, each carried into the mesh's own space through a level matrix (taken
// as rotation plus translation) and first tested against the frame's bounding
// sphere. The scene's methods wrap these with its transform stack.
#pragma once

#include <cstdint>

#include "scene3d/mesh_containers.h"
#include "scene3d/scene_math.h"

// The frame's triangle list when frame names one with a whole triangle; null
// for negative or too large frame numbers and shorter lists.
const VertexList* mesh_test_triangles(const MeshObject& mesh, int32_t frame);

// Each writes the triangle-list position of the triangle hit (or -1) into
// *hit_index, which it sets to -1 first. Vertex 0 inside the sphere is a hit
// without a triangle test and leaves -1. A triangle with a corner that is
// not a finite point is never hit (nor by the cone).
int mesh_sphere_test(const MeshObject& mesh, int32_t frame, const ObjectSpace& w, float radius,
                     const float centre[3], int32_t* hit_index);
int mesh_box_test(const MeshObject& mesh, int32_t frame, const ObjectSpace& w, const float centre[3],
                  const float a[3], const float b[3], const float c[3], int32_t* hit_index);
// 1.0f or 0.0f; half_angle in degrees (0 is the axis alone, hitting the
// faces it passes through), the faces judged in double, so a cone of a
// twentieth of a degree is as exact as a wide one; the axis is made unit
// whatever its length (a zero axis is left as it is).
// Never touches a hit index.
float mesh_cone_test(const MeshObject& mesh, int32_t frame, const ObjectSpace& w, const float apex[3],
                     const float axis[3], float half_angle);

// The float whose bits are ((bits(x) - 0x3F800000) >> 1) + 0x3F800000: a
// cheap square root good to a few per cent, enough for a rejection test.
float approx_sqrt(float x);
