// Rays against triangles, meshes and scene objects. Distances are signed and
// measured along the ray's direction made unit, whatever its length (a zero
// direction hits nothing): positive in front of the origin, negative behind,
// and 0 means no hit.
#pragma once

#include <cstdint>

#include "scene3d/mesh_containers.h"
#include "scene3d/scene_math.h"

// The line p0 + r (p1 - p0) against the triangle v[0..8]: r, or 0 for a miss,
// a degenerate triangle or a line parallel to the plane. Edges count as inside.
float ray_triangle_distance(const float v[9], const float p0[3], const float p1[3]);
// The same for the line p0 + r direction.
float ray_triangle_distance_along(const float v[9], const float p0[3], const float direction[3]);

// Nearest hit in front of the origin, else the nearest behind it; the first
// of equal distances wins. *hit_index gets the winner's list position (or -1);
// it is left alone when the frame has no whole triangle.
float mesh_ray_distance(const MeshObject& mesh, int32_t frame, const ObjectSpace& w, const float origin[3],
                        const float direction[3], int32_t* hit_index);

// Folds one more distance into (front, back) by the same rule; true when it
// became the answer so far.
bool ray_fold_distance(float t, float* front, float* back);
