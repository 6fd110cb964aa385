// The vertices of the debug markers, apart from GL so they can be checked:
// the three axis arrows, the wire sphere (an icosahedron subdivided once into
// 80 triangle loops) and the 12 edges of a box.
#pragma once

#include <vector>

// Eight points (x, y, z) of the arrow along axis 0, 1 or 2, unit length.
const float* axis_arrow_strip(int axis);

// Appends the triangle loops of one sphere face split depth times; each loop
// is three points (9 floats) centre + radius * corner.
void sphere_subdivided_loops(const float centre[3], float radius, const float a[3], const float b[3],
                             const float c[3], int depth, std::vector<float>& out);
// The 80 loops of the wire sphere: 240 points, 720 floats.
std::vector<float> wire_sphere_loops(const float centre[3], float radius);
// The 12 edges of the box centre +- a +- b +- c as 24 points (72 floats),
// each edge once.
std::vector<float> wire_box_edges(const float centre[3], const float a[3], const float b[3], const float c[3]);
