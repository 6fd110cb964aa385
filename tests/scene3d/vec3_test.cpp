// The scene's one 3D vector and the code that took it over from vectors of
// its own, against plain double-precision references written here from the
// rules they follow, over tables that run from zero vectors through tiny
// lengths (either side of the 1e-7 squared-length threshold) to huge ones:
// the normalises themselves, a segment meeting a plane, the angle-sum inside
// test, a sphere against tiny and ordinary triangles, rays and cones whose
// direction is zero or of any length from 1e-38 to 1e38, and normal
// generation over fans of every size and over faces that cancel.
#include "scene3d/vec3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <vector>

#include "scene3d/collision_tests.h"
#include "scene3d/geometry_primitives.h"
#include "scene3d/mesh_normals.h"
#include "scene3d/ray_picking.h"
#include "tests/support/double_vec3.h"
#include "tests/support/model_test_support.h"

namespace {

constexpr double K = 4.0 * FLT_EPSILON;  // the rounding allowed per step

using ::d3;
D3 d3(Vec3 v) { return {v.x, v.y, v.z}; }

// The scene's rule: a vector whose squared length is at most 1e-7 has no
// direction and stays as it is.
D3 normalised_if_long(D3 v) {
    const double l2 = dot(v, v);
    return l2 > 1e-7 ? times(v, 1.0 / std::sqrt(l2)) : v;
}
double length_or_zero(D3 v) { return dot(v, v) > 1e-7 ? norm(v) : 0.0; }

::testing::AssertionResult near(D3 got, D3 want, double tolerance) {
    for (size_t i = 0; i < 3; ++i)
        if (std::isnan(got[i]) || !(std::fabs(got[i] - want[i]) <= tolerance))
            return ::testing::AssertionFailure() << "component " << i << " is " << got[i] << ", expected "
                                                 << want[i] << " within " << tolerance;
    return ::testing::AssertionSuccess();
}

// Lengths from zero past the float range's ends; none within a few per cent
// of the threshold's square root (3.16e-4), where float and double may take
// different sides.
constexpr float LENGTHS[] = {0, 1e-38f, 1e-30f, 1e-20f, 1e-10f, 1e-6f, 1e-4f, 2.9e-4f,
                             3.5e-4f, 1e-3f, 0.006f, 0.1f, 1, 7.5f, 1e4f, 1e12f, 1e18f};
constexpr float DIRECTIONS[][3] = {{1, 0, 0}, {0, -1, 0}, {0.6f, 0.8f, 0}, {0.267f, -0.534f, 0.801f},
                                   {-0.577f, -0.577f, 0.577f}};

Vec3 along(const float* d, float length) { return {d[0] * length, d[1] * length, d[2] * length}; }

// Lengths of ray directions and cone axes: every one but zero has a direction,
// however far its squared length falls outside the float range.
constexpr float DIRECTION_LENGTHS[] = {0,    1e-38f, 1e-30f, 1e-20f, 1e-10f, 1e-6f, 1e-4f, 2.9e-4f, 3.5e-4f, 1e-3f,
                                       0.1f, 1,      7.5f,   1e4f,   1e12f,  1e18f, 1e25f, 1e30f,   1e38f};

TEST(Vec3, NormalisesFollowTheirRuleAtEveryLength) {
    for (float length : LENGTHS)
        for (const auto& d : DIRECTIONS) {
            const Vec3 v = along(d, length);
            SCOPED_TRACE(testing::Message() << "length " << length << " along " << d[0] << " " << d[1] << " " << d[2]);
            const D3 want = normalised_if_long(d3(v));
            EXPECT_TRUE(near(d3(vec3_normalised(v)), want, K));
            float in_place[3] = {v.x, v.y, v.z};
            vec3_normalise_if_long(in_place);
            EXPECT_TRUE(near(d3(in_place), want, K));
            EXPECT_NEAR(vec3_length_or_zero(v), length_or_zero(d3(v)), K * length);
            // Any length at all has a direction; only zero stays zero.
            const D3 unit = length != 0 ? times(d3(v), 1.0 / norm(d3(v))) : D3{0, 0, 0};
            EXPECT_TRUE(near(d3(vec3_normalised_any_length(v)), unit, K));
        }
}

TEST(Vec3, SegmentMeetsAPlaneWhateverItsLength) {
    // The plane 0.6 y + 0.8 z + 0.25 = 0; segments start at p0 and run along
    // each direction (none parallel to the plane) for each length.
    const float n[3] = {0, 0.6f, 0.8f};
    const float starts[][3] = {{0, 0, 0}, {0.1f, 0.2f, -0.3f}, {3, -2, 5}};
    for (const auto& p0 : starts)
        for (float length : LENGTHS)
            for (const auto& d : DIRECTIONS) {
                if (std::fabs(0.6 * d[1] + 0.8 * d[2]) < 0.3) continue;
                const Vec3 v = along(d, length);
                const float seg[6] = {p0[0], p0[1], p0[2], p0[0] + v.x, p0[1] + v.y, p0[2] + v.z};
                SCOPED_TRACE(testing::Message() << "length " << length << " from " << p0[0] << " " << p0[1] << " "
                                                << p0[2]);
                float out[3];
                segment_plane_intersect(out, n, seg, 0.25f);
                // The line through the segment's own two floats, or its start
                // when they coincide.
                const D3 a = d3(seg), u = normalised_if_long(sub(d3(seg + 3), a)), dn = d3(n);
                const double den = dot(dn, u);
                const D3 want = den != 0 ? add(a, times(u, -(dot(dn, a) + 0.25) / den)) : a;
                // No segment lies within 0.3 of the plane's direction, which
                // magnifies the roundings by at most 1 / 0.3.
                EXPECT_TRUE(near(d3(out), want, 4 * K * (1 + norm(a) + norm(want))));
            }
}

// A triangle of the given size around c, and a point inside it.
std::array<float, 9> triangle_around(const float* c, float size) {
    return {c[0] - size, c[1] - size, c[2], c[0] + size, c[1] - 0.5f * size, c[2] + 0.3f * size,
            c[0],        c[1] + size, c[2] - 0.2f * size};
}

// The face's size: the squared length of its longest edge. The inside and
// sphere tests take their thresholds relative to it.
double size_squared(const std::array<float, 9>& t) {
    double s2 = 0;
    for (int i = 0; i < 3; ++i) {
        const D3 e = sub(d3(&t[size_t(3 * ((i + 1) % 3))]), d3(&t[size_t(3 * i)]));
        s2 = std::max(s2, dot(e, e));
    }
    return s2;
}

// The angle sum with the rule's lengths: a corner closer to the point than
// sqrt(1e-7) of the face's size gives no angle, so the point is taken as at
// that corner and outside.
int angle_sum_inside(D3 p, const std::array<float, 9>& t) {
    const double shortest2 = 1e-7 * size_squared(t);
    double sum = 0;
    for (int i = 0; i < 3; ++i) {
        const D3 a = sub(d3(&t[size_t(3 * i)]), p), b = sub(d3(&t[size_t(3 * ((i + 1) % 3))]), p);
        const double la = dot(a, a) > shortest2 ? norm(a) : 0, lb = dot(b, b) > shortest2 ? norm(b) : 0;
        if (la != 0 && lb != 0) sum += std::acos(std::clamp(dot(a, b) / (la * lb), -1.0, 1.0));
    }
    return sum >= 6.2203536 ? 1 : 0;
}

TEST(Vec3, TinyAndOrdinaryTrianglesAgainstPointsAndSpheres) {
    const float centres[][3] = {{0, 0, 0}, {0.1f, 0.2f, -0.3f}};
    for (const auto& c : centres)
        for (float size : LENGTHS) {
            // Squared normals (size to the fourth) stay within float range.
            if (size > 1e4f || size < 1e-10f) continue;
            const auto t = triangle_around(c, size);
            SCOPED_TRACE(testing::Message() << "triangle of size " << size);
            const float inside[3] = {c[0], c[1] - 0.1f * size, c[2] + 0.02f * size};  // in its plane
            const float outside[3] = {c[0] + 3 * size, c[1] + 3 * size, c[2]};
            EXPECT_EQ(point_in_polygon_angle_sum(inside, t.data(), 3), angle_sum_inside(d3(inside), t));
            EXPECT_EQ(point_in_polygon_angle_sum(outside, t.data(), 3), angle_sum_inside(d3(outside), t));
            // A sphere half a radius over the inside point: the plane, the
            // angle sum at the foot and the edges decide at every size.
            for (float r : {1e-6f, 1e-3f, 0.5f, 2.0f}) {
                const float m[3] = {inside[0], inside[1], inside[2] + 0.5f * r};
                const D3 v0 = d3(t.data()), n = cross(sub(d3(&t[6]), v0), sub(d3(&t[3]), v0));
                auto edges = [&] {  // the nearest point of each edge
                    for (int i = 0; i < 3; ++i) {
                        const D3 a = d3(&t[size_t(3 * i)]), e = sub(d3(&t[size_t(3 * ((i + 1) % 3))]), a);
                        const double ee = dot(e, e);
                        const double k = ee > 0 ? std::clamp(dot(e, sub(d3(m), a)) / ee, 0.0, 1.0) : 0.0;
                        if (r > norm(sub(d3(m), add(a, times(e, k))))) return 1;
                    }
                    return 0;
                };
                int want = 0;
                if (!(dot(n, n) > 1e-7 * size_squared(t) * size_squared(t))) {
                    want = edges();  // too flat for a normal
                } else {
                    const D3 nv = unit(n);
                    const double dist = dot(nv, d3(m)) - dot(nv, v0);
                    if (r > std::fabs(dist)) want = angle_sum_inside(sub(d3(m), times(nv, dist)), t) || edges();
                }
                EXPECT_EQ(sphere_polygon_test(t.data(), m, 3, r), want) << "radius " << r;
            }
        }
}

TEST(Vec3, RaysOfZeroTinyAndLongDirections) {
    // One big triangle in the plane z = 0; rays from 5 above it, straight
    // down or slanted, with directions of every length: the distance is
    // measured along the direction made unit, so it is the same at every
    // length, and only a zero direction finds nothing.
    MeshObject mesh;
    MeshFrame frame;
    for (const MeshVertex& v : {vtx(-10, -10, 0), vtx(10, -10, 0), vtx(0, 10, 0)}) vertex_list_append(&frame.triangles, v);
    growlist_append(&mesh.frames, std::move(frame));
    ObjectSpace w;
    mat4_identity(w.m);
    const float origin[3] = {0.1f, 0.2f, 5};
    const float downs[][3] = {{0, 0, -1}, {0.1f, -0.2f, -0.97f}, {0, 0, 1}};
    for (const auto& d : downs)
        for (float length : DIRECTION_LENGTHS) {
            SCOPED_TRACE(testing::Message() << "direction of length " << length << " along " << d[2]);
            const Vec3 v = along(d, length);
            const float dir[3] = {v.x, v.y, v.z};
            int32_t hit = -7;
            const float t = mesh_ray_distance(mesh, 0, w, origin, dir, &hit);
            if (length == 0) {  // no direction: no ray
                EXPECT_EQ(t, 0.0f);
                EXPECT_EQ(hit, -1);
                continue;
            }
            // 5 / |uz| unit steps to the plane, behind the origin when it
            // points up.
            const D3 u = unit(d3(dir));
            const double want = -5.0 / u[2];
            // The float code steps from the origin by the unit direction in
            // float, so its step is what it measures in: exact to the
            // rounding of that step, and within a few parts in a million of
            // the true distance.
            const float p1z = origin[2] + float(u[2]);
            const double step = -(p1z - double(origin[2]));
            EXPECT_NEAR(t, 5.0 / step, K * std::fabs(want) * 4) << "step " << step;
            EXPECT_NEAR(t, want, 4e-6 * std::fabs(want));
            EXPECT_EQ(hit, 0);
        }
}

TEST(Vec3, ConesOfZeroTinyAndLongAxes) {
    // Small triangles 5 from the apex at angles from the axis either side of
    // the half angle of 30 degrees (far enough from it that the triangle's
    // own size and the rounding cannot decide), against cones whose axis
    // has every length: only the angle decides, so the answer is the same at
    // every length.
    const float apex[3] = {0.1f, -0.2f, 0.3f};
    const float axes[][3] = {{0, 0, -1}, {0.267f, -0.534f, 0.801f}, {-0.6f, 0.8f, 0}};
    const double angles[] = {0, 12, 24, 36, 60, 120, 180};  // degrees from the axis
    ObjectSpace w;
    mat4_identity(w.m);
    for (const auto& a : axes) {
        const D3 axis = unit(d3(a));
        // A unit vector square to the axis, to turn away from it.
        const D3 side = unit(cross(axis, std::fabs(axis[0]) < 0.9 ? D3{1, 0, 0} : D3{0, 1, 0}));
        for (double deg : angles) {
            const double th = deg * M_PI / 180;
            const D3 centre = add(d3(apex), times(add(times(axis, std::cos(th)), times(side, std::sin(th))), 5.0));
            MeshObject mesh;
            MeshFrame frame;
            const float c[3] = {float(centre[0]), float(centre[1]), float(centre[2])};
            const auto t = triangle_around(c, 0.05f);
            for (int k = 0; k < 3; ++k) vertex_list_append(&frame.triangles, vtx(t[3 * k], t[3 * k + 1], t[3 * k + 2]));
            growlist_append(&mesh.frames, std::move(frame));
            mesh_compute_frame_bounds(&mesh);
            // The double reference: the angle between the axis and the way
            // to the triangle.
            const double seen = std::acos(std::clamp(dot(axis, unit(sub(centre, d3(apex)))), -1.0, 1.0)) * 180 / M_PI;
            const float want = seen < 30 ? 1.0f : 0.0f;
            for (float length : DIRECTION_LENGTHS) {
                if (length == 0) continue;  // no axis, no cone
                const Vec3 v = along(a, length);
                const float dir[3] = {v.x, v.y, v.z};
                EXPECT_EQ(mesh_cone_test(mesh, 0, w, apex, dir, 30.0f), want)
                    << "axis of length " << length << " along " << a[0] << " " << a[1] << " " << a[2] << ", triangle "
                    << deg << " degrees from it";
            }
        }
    }
}

TEST(Vec3, FanNormalsAtEverySize) {
    // A fan h, p, q, r scaled by each length: the hub's normal is the sum of
    // both faces, made unit at every size (drawing does not renormalise).
    for (float size : LENGTHS) {
        if (size > 1e4f || size < 1e-10f) continue;  // faces stay within the normal float range
        SCOPED_TRACE(testing::Message() << "fan of size " << size);
        const float pts[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.3f}, {0, 1, 0}};
        std::vector<MeshVertex> fan = {marker(MESH_COMMAND_FAN)};
        for (const auto& p : pts) fan.push_back(vtx(p[0] * size, p[1] * size, p[2] * size));
        MeshObjectX mesh;
        fill_mesh(&mesh, {fan});
        mesh_generate_normals(&mesh, true, false, false);
        auto at = [&](int i) { return D3{fan[size_t(i)].x, fan[size_t(i)].y, fan[size_t(i)].z}; };
        auto face = [&](int a, int b, int c) { return cross(sub(at(c), at(b)), sub(at(b), at(a))); };
        const D3 first = face(1, 2, 3), second = face(1, 3, 4);
        const MeshVertex& hub = mesh.frames[0].source[1];
        const MeshVertex& last = mesh.frames[0].source[4];
        const D3 hub_want = unit(add(first, second)), last_want = unit(second);
        EXPECT_TRUE(near({hub.nx, hub.ny, hub.nz}, hub_want, K));
        EXPECT_TRUE(near({last.nx, last.ny, last.nz}, last_want, K));
    }
}

TEST(Vec3, FacesThatCancelLeaveAZeroNormal) {
    // One triangle twice, the second turned the other way, grouped by
    // position: with corners whose products are exact (halves scaled by
    // powers of two) every group's sum is exactly zero, and a zero has no
    // direction to give at any size (it must not become NaN).
    for (float size : {0x1p-60f, 0x1p-30f, 0x1p-12f, 1.0f, 0x1p12f}) {
        SCOPED_TRACE(testing::Message() << "triangle of size " << size);
        const float pts[3][3] = {{0, 0, 0}, {1, 0, 0.5f}, {0, 1, 0}};
        std::vector<MeshVertex> tris = {marker(MESH_COMMAND_TRIANGLES)};
        for (int k : {0, 1, 2, 0, 2, 1}) tris.push_back(vtx(pts[k][0] * size, pts[k][1] * size, pts[k][2] * size));
        MeshObjectX mesh;
        fill_mesh(&mesh, {tris});
        mesh_generate_normals(&mesh, true, true, false);
        for (int32_t i = 1; i < mesh.frames[0].source.count; ++i) {
            const MeshVertex& v = mesh.frames[0].source[i];
            EXPECT_TRUE(v.nx == 0 && v.ny == 0 && v.nz == 0)
                << "vertex " << i << ": " << v.nx << " " << v.ny << " " << v.nz;
        }
    }
}

}  // namespace
