// Vertex generation of the debug markers.
#include "scene3d/debug_shapes.h"

#include <cmath>

#include "scene3d/scene_math.h"

namespace {
// Computes the points of the debug markers as flat runs of x, y, z. The arrows come straight from
// a table, the sphere from a unit icosahedron whose faces are split recursively, and the box from
// a walk along its corners. The functions share constant tables but no changing state, so they can
// be called in any order.
constexpr float AXES[3][24] = {
    {0, 0, 0, 1, 0, 0, 0.75f, 0.25f, 0, 0.75f, -0.25f, 0, 1, 0, 0, 0.75f, 0, 0.25f, 0.75f, 0, -0.25f, 1, 0, 0},
    {0, 0, 0, 0, 1, 0, 0, 0.75f, 0.25f, 0, 0.75f, -0.25f, 0, 1, 0, 0.25f, 0.75f, 0, -0.25f, 0.75f, 0, 0, 1, 0},
    {0, 0, 0, 0, 0, 1, 0.25f, 0, 0.75f, -0.25f, 0, 0.75f, 0, 0, 1, 0, 0.25f, 0.75f, 0, -0.25f, 0.75f, 0, 0, 1},
};

// P * P + Q * Q is 1 up to rounding, so the corners lie on the unit sphere.
constexpr float P = 0.525731f, Q = 0.850651f;
constexpr float ICOSAHEDRON[12][3] = {{-P, 0, Q}, {P, 0, Q},  {-P, 0, -Q}, {P, 0, -Q}, {0, Q, P},  {0, Q, -P},
                                      {0, -Q, P}, {0, -Q, -P}, {Q, P, 0},  {-Q, P, 0}, {Q, -P, 0}, {-Q, -P, 0}};
constexpr int FACES[20][3] = {{0, 4, 1},  {0, 9, 4},  {9, 5, 4},  {4, 5, 8},  {4, 8, 1},  {8, 10, 1}, {8, 3, 10},
                              {5, 3, 8},  {5, 2, 3},  {2, 7, 3},  {7, 10, 3}, {7, 6, 10}, {7, 11, 6}, {11, 0, 6},
                              {0, 1, 6},  {6, 1, 10}, {9, 0, 11}, {9, 11, 2}, {9, 2, 5},  {7, 2, 11}};

void mid_unit(const float a[3], const float b[3], float out[3]) {
    // The sum is not halved, because normalising keeps just its direction.
    for (int i = 0; i < 3; ++i) out[i] = a[i] + b[i];
    vec3_normalise_if_long(out);
}
}  // namespace

// Any other axis number falls back to the x arrow. The points belong to the static table, so the
// caller must not free them.
const float* axis_arrow_strip(int axis) { return AXES[axis < 0 || axis > 2 ? 0 : axis]; }

void sphere_subdivided_loops(const float centre[3], float radius, const float a[3], const float b[3],
                             const float c[3], int depth, std::vector<float>& out) {
    // Centre and radius are applied only here, so the splitting above works on the unit sphere.
    if (depth <= 0) {
        for (const float* v : {a, b, c})
            for (int i = 0; i < 3; ++i) out.push_back(centre[i] + radius * v[i]);
        return;
    }
    float ab[3], bc[3], ca[3];
    mid_unit(a, b, ab);
    mid_unit(b, c, bc);
    mid_unit(c, a, ca);
    // Three corner pieces and the middle one, in the same winding as a, b, c; depth 1 gives 4
    // loops, depth 2 gives 16.
    sphere_subdivided_loops(centre, radius, a, ab, ca, depth - 1, out);
    sphere_subdivided_loops(centre, radius, b, bc, ab, depth - 1, out);
    sphere_subdivided_loops(centre, radius, c, ca, bc, depth - 1, out);
    sphere_subdivided_loops(centre, radius, ab, bc, ca, depth - 1, out);
}

std::vector<float> wire_sphere_loops(const float centre[3], float radius) {
    std::vector<float> out;
    out.reserve(720);
    for (const auto& f : FACES)
        sphere_subdivided_loops(centre, radius, ICOSAHEDRON[f[0]], ICOSAHEDRON[f[1]], ICOSAHEDRON[f[2]], 1, out);
    return out;
}

std::vector<float> wire_box_edges(const float centre[3], const float a[3], const float b[3], const float c[3]) {
    std::vector<float> out;
    out.reserve(72);
    float k[3];
    // a, b and c are half edges, so the walk starts at the corner with all three subtracted, and a
    // full edge is twice the vector.
    for (int i = 0; i < 3; ++i) k[i] = centre[i] - a[i] - b[i] - c[i];
    auto edge = [&](const float* v, float s) {
        for (int i = 0; i < 3; ++i) out.push_back(k[i]);
        for (int i = 0; i < 3; ++i) out.push_back(k[i] + 2.0f * s * v[i]);
    };
    auto step = [&](const float* v, float s) {
        for (int i = 0; i < 3; ++i) k[i] += 2.0f * s * v[i];
    };
    // edge draws from the corner k without moving it, and step moves k. The six corners visited
    // add 3, 2, 2, 2, 2 and 1 edges, which makes 12; changing one step shifts the edges after it.
    edge(a, 1), edge(b, 1), edge(c, 1);
    step(a, 1), edge(b, 1), edge(c, 1);
    step(b, 1), edge(a, -1), edge(c, 1);
    step(c, 1), edge(a, -1), edge(b, -1);
    step(a, -1), edge(b, -1), edge(c, -1);
    step(b, -1), edge(a, 1);
    return out;
}
