// The arithmetic of mesh drawing as tables: the frame pair and factor of a
// tween with and without the range flag, the shortest-list count, the cel
// shade's clamps, the Gauss-Jordan inverse against the cofactor one, and the
// scales a level matrix applies.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "scene3d/mesh_draw_rules.h"
#include "scene3d/scene_math.h"

namespace {

TEST(MeshDrawRules, TweenFrameTable) {
    struct Case {
        int a, b;
        float tween;
        bool range;
        int count;
        int main, other;
        float factor;
    };
    const Case cases[] = {
        {0, 4, 0.5f, true, 5, 2, 3, 1.0f},     // t = 2: frame 2 exactly
        {4, 0, 0.25f, true, 5, 4, 3, 0.0f},    // t = 3: frame 3 exactly
        {0, 4, 1.75f, true, 5, 3, 4, 1.0f},    // as 0.75: t = 3
        {0, 4, -0.25f, true, 5, 1, 2, 1.0f},   // as 0.25: t = 1
        {0, 4, 0.6f, true, 5, 2, 3, 0.6f},     // t = 2.4: 0.6 of the way from 3 back to 2
        {4, 0, 0.6f, true, 5, 2, 1, 0.6f},     // t = 1.6
        {3, 3, 0.7f, true, 5, 3, 3, 0.0f},     // equal frames: no blend
        {0, 9, 0.0f, false, 5, 4, 0, 0.0f},    // beyond the last frame: the last
        {-3, 1, 0.3f, false, 5, 1, 0, 0.3f},   // a negative frame: frame 0
        {2, 2, 0.0f, false, 5, 2, 2, 0.0f},
        {0, 8, 1.0f, true, 3, 2, 2, 1.0f},     // tween 1 stays 1; t = 8 is clamped
    };
    for (const Case& c : cases) {
        const TweenFrames r = choose_tween_frames(c.a, c.b, c.tween, c.range, c.count);
        EXPECT_EQ(r.main, c.main) << c.a << " " << c.b << " " << c.tween;
        EXPECT_EQ(r.other, c.other) << c.a << " " << c.b << " " << c.tween;
        EXPECT_NEAR(r.factor, c.factor, 1e-6f) << c.a << " " << c.b << " " << c.tween;
    }
}

TEST(MeshDrawRules, ShortestListCount) {
    EXPECT_EQ(drawn_vertex_count(12, 12, 12), 12);
    EXPECT_EQ(drawn_vertex_count(12, 9, 12), 9);
    EXPECT_EQ(drawn_vertex_count(12, 12, 7), 6);  // whole triangles only
    EXPECT_EQ(drawn_vertex_count(12, 0, 12), 0);
    EXPECT_EQ(drawn_vertex_count(-3, 12, 12), 0);
}

TEST(MeshDrawRules, CelShadeIsClampedNormalDotLight) {
    const float up[3] = {0, 1, 0};
    const float cases[][4] = {
        {0, 1, 0, 0.95f},                    // facing the light
        {0, -1, 0, 0.05f},                   // facing away
        {0.8f, 0.6f, 0, 0.6f},               // in between: N.L itself
        {1, 0, 0, 0.05f},                    // edge-on
        {NAN, 0, 0, 0.05f},
    };
    for (const auto& c : cases) {
        const float l[3] = {c[0], c[1], c[2]};
        EXPECT_FLOAT_EQ(cel_shade(up, l), c[3]) << c[0] << " " << c[1];
    }
}

TEST(MeshDrawRules, GaussJordanAgreesWithCofactorInverse) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-3, 3);
    for (int k = 0; k < 200; ++k) {
        float m[16], a[16], b[16];
        for (float& v : m) v = d(rng);
        ASSERT_TRUE(invert_gauss_jordan(m, a));
        ASSERT_TRUE(mat4_invert(m, b));
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], 2e-3f * (1 + std::fabs(b[i]))) << k << " " << i;
    }
    // A zero scale on one axis has no inverse; the output stays untouched.
    float singular[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    float out[16] = {};
    out[3] = 42;
    EXPECT_FALSE(invert_gauss_jordan(singular, out));
    EXPECT_EQ(out[3], 42);
}

TEST(MeshDrawRules, LevelScales) {
    float m[16];
    mat4_identity(m);
    m[12] = 9;  // a translation is no scale
    EXPECT_EQ(matrix_column_scale(m), 1.0f);
    EXPECT_EQ(matrix_mean_scale(m), 1.0f);
    m[0] = 2, m[5] = 3, m[10] = 4;
    EXPECT_FLOAT_EQ(matrix_column_scale(m), 4.0f);
    EXPECT_FLOAT_EQ(matrix_mean_scale(m), 3.0f);
    const float p[3] = {1, 1, 1};
    float q[3];
    transform_point(m, p, q);
    EXPECT_FLOAT_EQ(q[0], 11);
    EXPECT_FLOAT_EQ(q[1], 3);
    EXPECT_FLOAT_EQ(q[2], 4);
}

}  // namespace
