// Collision and ray questions asked of the scene's object slots: the sphere,
// box, cone and local-box tests with their face records and bounding-sphere
// rejections, the transform level carrying volumes into object space (its
// scale ignored), and rays: signed distances, front before back, ties, edges,
// and the face record of the winning mesh. The triangle ray test is checked
// against a two-sided Moller-Trumbore written here.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "scene3d/ray_picking.h"
#include "scene3d/rainbows3d.h"
#include "tests/support/model_test_support.h"

namespace {

using Triangle = std::array<float, 9>;

// A big horizontal triangle around the origin in the plane z = 0.
constexpr Triangle BIG = {-10, -10, 0, 10, -10, 0, 0, 10, 0};

Triangle shifted(Triangle t, float dx, float dy, float dz) {
    for (int i = 0; i < 9; i += 3) t[i] += dx, t[i + 1] += dy, t[i + 2] += dz;
    return t;
}

// Fills mesh `m` of the slot with one frame holding the triangles.
void put_mesh(SceneObject* slot, int m, const std::vector<Triangle>& triangles) {
    while (slot->meshes.count <= m) growlist_append(&slot->meshes, MeshObjectX{});
    MeshObjectX& mesh = slot->meshes[m];
    mesh.clear(true);
    MeshFrame f;
    for (const Triangle& t : triangles)
        for (int k = 0; k < 9; k += 3) vertex_list_append(&f.triangles, vtx(t[k], t[k + 1], t[k + 2]));
    growlist_append(&mesh.frames, std::move(f));
    mesh_compute_frame_bounds(&mesh);
    slot->in_use = 1;
}

class SceneQueries : public ::testing::Test {
protected:
    Rainbows3D scene{nullptr};
    SceneObject* slot(int n) { return scene.object_slot(n); }
    MeshFrame& frame0(int object, int mesh = 0) { return slot(object)->meshes[mesh].frames[0]; }
};

TEST_F(SceneQueries, SphereHitsAndTheirFaces) {
    // Six small triangles along x; the sixth (face 5) lies at x = 50.
    std::vector<Triangle> row;
    for (int i = 0; i < 6; ++i) row.push_back(shifted({0, 0, 0, 1, 0, 0, 0, 1, 0}, 10.0f * i, 0, 0));
    put_mesh(slot(1), 0, row);
    struct Case {
        const char* what;
        float radius, x, y, z;
        int hit, face;
    };
    const Case cases[] = {
        {"vertex 0 inside the sphere", 0.5f, 0.1f, 0, 0, 1, 0},
        {"only triangle 5", 0.5f, 50.3f, 0.3f, 0.2f, 1, 5},
        {"nothing", 0.5f, 25, 0, 0, 0, 0},
        {"beyond the bounding sphere", 2, 200, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        scene.last_hit_index = 77;
        EXPECT_EQ(scene.test_object_sphere(1, 0, c.radius, c.x, c.y, c.z), c.hit) << c.what;
        EXPECT_EQ(scene.get_last_hit_face(), c.face) << c.what;
    }
    scene.test_object_sphere(1, 0, 0.5f, 50.3f, 0.3f, 0.2f);
    EXPECT_EQ(scene.last_hit_index, 15);
    scene.test_object_sphere(1, 0, 0.5f, 25, 0, 0);
    EXPECT_EQ(scene.last_hit_index, -1);
}

TEST_F(SceneQueries, BoundingSphereRejections) {
    put_mesh(slot(2), 0, {BIG});
    // A frame bound smaller than the triangle shows where the rejection falls.
    MeshFrame& f = frame0(2);
    f.centre_x = f.centre_y = f.centre_z = 0;
    f.radius = 1;
    // Radius sum 1 + 1 against centre distance 1.9: on to the triangle test.
    EXPECT_EQ(scene.test_object_sphere(2, 0, 1, 1.9f, 0, 0), 1);
    EXPECT_EQ(scene.test_object_sphere(2, 0, 1, 2.01f, 0, 0), 0);
    // Half axes (3, 0, 0) and (0, 4, 0): half diagonal 5, plus the frame's 1.
    const float a[3] = {3, 0, 0}, b[3] = {0, 4, 0}, c[3] = {0, 0, 0};
    const float at[3] = {6, 0, 0}, beyond[3] = {6.001f, 0, 0};
    EXPECT_EQ(scene.test_object_box(2, 0, at, a, b, c), 1);
    EXPECT_EQ(scene.test_object_box(2, 0, beyond, a, b, c), 0);
}

TEST_F(SceneQueries, FramesAndObjectsOutOfRange) {
    put_mesh(slot(3), 0, {BIG});
    const float centre[3] = {0, 0, 0}, a[3] = {1, 0, 0}, b[3] = {0, 1, 0}, c[3] = {0, 0, 1};
    for (int frame : {1, -1, 1000}) {
        EXPECT_EQ(scene.test_object_sphere(3, frame, 1, 0, 0, 0), 0) << frame;
        EXPECT_EQ(scene.test_object_box(3, frame, centre, a, b, c), 0) << frame;
        EXPECT_EQ(scene.test_object_cone(3, frame, 0, 0, 5, 0, 0, -1, 30), 0.0f) << frame;
        EXPECT_EQ(scene.ray_object_distance(3, frame, 0, 0, 5, 0, 0, -1), 0.0f) << frame;
    }
    for (int object : {-1, 4096, 1 << 30}) {
        EXPECT_EQ(scene.test_object_sphere(object, 0, 1, 0, 0, 0), 0);
        EXPECT_EQ(scene.test_object_box(object, 0, centre, a, b, c), 0);
        EXPECT_EQ(scene.ray_object_distance(object, 0, 0, 0, 5, 0, 0, -1), 0.0f);
    }
    // An empty slot and a frame of two vertices.
    EXPECT_EQ(scene.test_object_sphere(4, 0, 100, 0, 0, 0), 0);
    put_mesh(slot(5), 0, {});
    vertex_list_append(&frame0(5).triangles, vtx(0, 0, 0));
    vertex_list_append(&frame0(5).triangles, vtx(1, 0, 0));
    EXPECT_EQ(scene.test_object_sphere(5, 0, 100, 0, 0, 0), 0);
}

TEST_F(SceneQueries, BoxHalfAxesAndTheTransformLevel) {
    put_mesh(slot(6), 0, {BIG});
    struct Case {
        const char* what;
        float cz, ax, by, cz_half;
        int hit;
    };
    // A box of half sizes (1, 2, 3) hanging over the plane z = 0.
    const Case cases[] = {
        {"lower face below the plane", 2.9f, 1, 2, 3, 1},
        {"lower face above the plane", 3.1f, 1, 2, 3, 0},
    };
    for (const Case& c : cases) {
        const float centre[3] = {0, 0, c.cz}, a[3] = {c.ax, 0, 0}, b[3] = {0, c.by, 0}, cc[3] = {0, 0, c.cz_half};
        EXPECT_EQ(scene.test_object_box(6, 0, centre, a, b, cc), c.hit) << c.what;
    }
    // A level that only translates: a sphere at world (10, 0, 0.5) is tested at the object's origin.
    scene.transforms.move(10, 0, 0);
    EXPECT_EQ(scene.test_object_sphere(6, 0, 1, 10, 0, 0.5f), 1);
    EXPECT_EQ(scene.test_object_sphere(6, 0, 1, 0, 0, 0.5f), 0);
    // A turned level: the triangle now stands in the plane x = 0 (rotated about y).
    scene.transforms.reset();
    scene.transforms.rotate(90, 0, 1, 0);
    EXPECT_EQ(scene.test_object_sphere(6, 0, 1, 0.5f, 0, 0), 1);
    EXPECT_EQ(scene.test_object_sphere(6, 0, 1, 1.5f, 0, 0), 0);
    // A scale on the level changes nothing these tests see: (15, 0) lies
    // outside the unscaled triangle, inside the scaled one.
    scene.transforms.reset();
    scene.transforms.set_scale(2, 2, 2);
    EXPECT_EQ(scene.test_object_sphere(6, 0, 1, 15, 0, 0.5f), 0);
    EXPECT_EQ(scene.test_object_sphere(6, 0, 1, 4, 0, 0.5f), 1);
}

TEST_F(SceneQueries, SphereAgainstTheLocalBox) {
    struct Case {
        float x, y, z, radius, size;
        int touch;
    };
    const Case cases[] = {{2, 0, 0, 1, 2, 1}, {2.01f, 0, 0, 1, 2, 0}, {0, 0, 0, 0, 2, 1}, {2, 2, 0, 1.4f, 2, 0},
                          {2, 2, 0, 1.5f, 2, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(scene.test_sphere_local_box(c.x, c.y, c.z, c.radius, c.size * 0.5f, c.size * 0.5f, c.size * 0.5f),
                  c.touch)
            << c.x << "," << c.y;
    scene.transforms.move(100, 0, 0);
    EXPECT_EQ(scene.test_sphere_local_box(101.5f, 0, 0, 1, 1, 1, 1), 1);
    EXPECT_EQ(scene.test_sphere_local_box(2, 0, 0, 1, 1, 1, 1), 0);
}

TEST_F(SceneQueries, ConeAgainstAnObject) {
    put_mesh(slot(7), 0, {BIG});
    EXPECT_EQ(scene.test_object_cone(7, 0, 0, 0, 5, 0, 0, -1, 10), 1.0f);
    // Pointing away, with the bounding centre behind the apex and far.
    EXPECT_EQ(scene.test_object_cone(7, 0, 0, 0, 50, 0, 0, 1, 10), 0.0f);
    // Beside the triangle, narrow, pointing down past it.
    EXPECT_EQ(scene.test_object_cone(7, 0, 30, 0, 5, 0, 0, -1, 5), 0.0f);
    // Wide enough to reach its corner.
    EXPECT_EQ(scene.test_object_cone(7, 0, 30, 0, 5, 0, 0, -1, 80), 1.0f);
    // The cone never writes a face record.
    scene.last_hit_index = 9;
    scene.test_object_cone(7, 0, 0, 0, 5, 0, 0, -1, 10);
    EXPECT_EQ(scene.last_hit_index, 9);
}

TEST_F(SceneQueries, RayDistances) {
    put_mesh(slot(8), 0, {BIG});
    struct Case {
        const char* what;
        float ox, oy, oz, dx, dy, dz, want;
    };
    const Case cases[] = {
        {"in front", 0, 0, 5, 0, 0, -1, 5},
        {"behind", 0, 0, -5, 0, 0, -1, -5},
        {"long direction", 0, 0, 5, 0, 0, -10, 5},
        {"edge", 0, -10, 5, 0, 0, -1, 5},
        {"corner", 10, -10, 5, 0, 0, -1, 5},
        {"beside", 11, -10, 5, 0, 0, -1, 0},
        {"origin on the triangle", 1, 1, 0, 0, 0, -1, 0},
        {"parallel", 0, 0, 1, 1, 0, 0, 0},
        {"zero direction", 0, 0, 5, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(scene.ray_object_distance(8, 0, c.ox, c.oy, c.oz, c.dx, c.dy, c.dz), c.want) << c.what;
    scene.ray_object_distance(8, 0, 0, 0, -5, 0, 0, -1);
    EXPECT_EQ(scene.get_last_hit_face(), 0);
    EXPECT_EQ(scene.last_hit_index, 0);
}

TEST_F(SceneQueries, RayPicksFrontBeforeBackAndTheEarlierOfTies) {
    // Triangle 0 behind the origin at -1, triangle 1 in front at 3, triangle 2 in front at 3 too.
    put_mesh(slot(9), 0, {shifted(BIG, 0, 0, 1), shifted(BIG, 0, 0, -3), shifted(BIG, 0, 0, -3)});
    EXPECT_FLOAT_EQ(scene.ray_object_distance(9, 0, 0, 0, 0, 0, 0, -1), 3);
    EXPECT_EQ(scene.get_last_hit_face(), 1);
    put_mesh(slot(10), 0, {shifted(BIG, 0, 0, 4), shifted(BIG, 0, 0, 1)});
    EXPECT_FLOAT_EQ(scene.ray_object_distance(10, 0, 0, 0, 0, 0, 0, -1), -1);
    EXPECT_EQ(scene.get_last_hit_face(), 1);
    // Across meshes: the record belongs to the mesh whose distance is returned.
    put_mesh(slot(11), 0, {shifted(BIG, 0, 0, 50), shifted(BIG, 0, 0, -2)});
    put_mesh(slot(11), 1, {shifted(BIG, 0, 0, -7)});
    put_mesh(slot(11), 2, {shifted(BIG, 100, 0, 0)});
    EXPECT_FLOAT_EQ(scene.ray_object_distance(11, 0, 0, 0, 0, 0, 0, -1), 2);
    EXPECT_EQ(scene.last_hit_index, 3);
    // A translated level moves the ray into object space; a scale leaves it alone.
    put_mesh(slot(12), 0, {BIG});
    scene.transforms.move(0, 0, -10);
    EXPECT_FLOAT_EQ(scene.ray_object_distance(12, 0, 0, 0, 0, 0, 0, -1), 10);
    scene.transforms.set_scale(3, 3, 3);
    EXPECT_FLOAT_EQ(scene.ray_object_distance(12, 0, 0, 0, 0, 0, 0, -1), 10);
}

// Two-sided Moller-Trumbore: the signed distance along d, and the
// barycentric coordinates to stay away from edges.
bool moller_trumbore(const Triangle& t, const float o[3], const float d[3], float* dist, float* u, float* v) {
    const float e1[3] = {t[3] - t[0], t[4] - t[1], t[5] - t[2]}, e2[3] = {t[6] - t[0], t[7] - t[1], t[8] - t[2]};
    const float p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
    const float det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
    if (std::fabs(det) < 1e-9f) return false;
    const float s[3] = {o[0] - t[0], o[1] - t[1], o[2] - t[2]};
    *u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
    const float q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
    *v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
    *dist = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
    return *u >= 0 && *v >= 0 && *u + *v <= 1;
}

TEST(RayTriangle, AgreesWithTwoSidedMollerTrumbore) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> u(-5, 5);
    int hits = 0, compared = 0;
    for (int n = 0; n < 20000; ++n) {
        Triangle t;
        for (float& x : t) x = u(rng);
        const float o[3] = {u(rng), u(rng), u(rng)};
        float d[3] = {u(rng), u(rng), u(rng)};
        const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (float& x : d) x /= l;
        float dist = 0, bu = 0, bv = 0;
        const bool hit = moller_trumbore(t, o, d, &dist, &bu, &bv);
        const float margin = 1e-3f;
        if (std::fabs(bu) < margin || std::fabs(bv) < margin || std::fabs(1 - bu - bv) < margin) continue;
        if (hit && std::fabs(dist) < 1e-3f) continue;
        ++compared;
        const float p1[3] = {o[0] + d[0], o[1] + d[1], o[2] + d[2]};
        const float got = ray_triangle_distance(t.data(), o, p1);
        if (hit) {
            ++hits;
            EXPECT_NEAR(got, dist, 1e-3f * std::max(1.0f, std::fabs(dist))) << "case " << n;
        } else {
            EXPECT_EQ(got, 0.0f) << "case " << n;
        }
    }
    EXPECT_GT(hits, compared / 20);
}

}  // namespace
