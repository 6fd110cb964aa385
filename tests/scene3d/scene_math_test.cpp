// The scene's matrix arithmetic against GLM: frustum and ortho matrices, the
// look-at view, the tangent polynomial, frustum planes and the sphere test,
// projection and unprojection (with GLM's bottom-up window y flipped), and
// the sub-viewport round trip that a bottom-up unprojection gets wrong.
#include <gtest/gtest.h>

#define GLM_FORCE_SILENT_WARNINGS
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <random>

#include "scene3d/scene_math.h"

namespace {

// Compares sixteen floats in memory order, so got has to be column-major, as the data behind GLM's
// value_ptr is. The tolerance is relative above magnitude 1 and absolute below it: with tol 1e-6
// an element of 200 may be off by 2e-4, an element of 0 by 1e-6.
void expect_matrix_near(const float* got, const glm::mat4& want, float tol) {
    const float* w = glm::value_ptr(want);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], w[i], tol * std::max(1.0f, std::fabs(w[i]))) << "element " << i;
}

TEST(SceneMath, FrustumAndOrthoMatchGlm) {
    struct Case {
        float l, r, b, t, n, f;
    };
    // The symmetric case leaves the off-centre terms at zero, which would hide a wrong sign or
    // index there. The second case has (r + l) / (r - l) = 0.2 / 1 = 0.2 and (t + b) / (t - b) =
    // -0.1 / 0.5 = -0.2, so both terms count.
    const Case cases[] = {{-1, 1, -1, 1, 1, 100}, {-0.4f, 0.6f, -0.3f, 0.2f, 0.5f, 3000}, {-2, 5, 1, 3, 2, 9}};
    for (const Case& c : cases) {
        float m[16];
        make_frustum_matrix(c.l, c.r, c.b, c.t, c.n, c.f, m);
        expect_matrix_near(m, glm::frustum(c.l, c.r, c.b, c.t, c.n, c.f), 1e-6f);
        // m still holds the frustum matrix, so an element left unwritten here would keep a stale
        // value, such as the frustum's -1 in element 11 where GLM has 0.
        make_ortho_matrix(c.l, c.r, c.b, c.t, c.n, c.f, m);
        expect_matrix_near(m, glm::ortho(c.l, c.r, c.b, c.t, c.n, c.f), 1e-6f);
    }
}

TEST(SceneMath, LookAtMatchesRightHandedGlm) {
    struct Case {
        glm::vec3 eye, target, up;
    };
    // Up need be neither unit length nor square to the view: (0.3, 0.9, -0.1) has length about
    // 0.95. The last camera looks almost straight down, where +y would be nearly parallel to the
    // view axis, so its up is -z.
    const Case cases[] = {{{0, 0, 0}, {0, 0, -1}, {0, 1, 0}},
                          {{3, 4, 5}, {-1, 2, 0.5f}, {0, 1, 0}},
                          {{10, -2, 7}, {0, 0, 0}, {0.3f, 0.9f, -0.1f}},
                          {{0, 50, 0.01f}, {0, 0, 0}, {0, 0, -1}}};
    for (const Case& c : cases) {
        float m[16];
        make_look_at(c.eye.x, c.eye.y, c.eye.z, c.target.x, c.target.y, c.target.z, c.up.x, c.up.y, c.up.z, m);
        expect_matrix_near(m, glm::lookAtRH(c.eye, c.target, c.up), 2e-6f);
    }
    // Eye on the target: the view axis stays zero instead of turning NaN.
    float m[16];
    make_look_at(1, 2, 3, 1, 2, 3, 0, 1, 0, m);
    for (float v : m) EXPECT_FALSE(std::isnan(v));
}

TEST(SceneMath, TangentPolynomialFollowsTan) {
    // Close over the half angles of fields of view up to 90 degrees.
    for (float x = 0.0f; x <= SCENE_PI / 4; x += 0.01f)
        EXPECT_NEAR(tangent_polynomial(x), std::tan(x), 1e-5f * std::tan(x) + 1e-7f) << x;
    // A literal that does not depend on std::tan: 30 degrees, the half angle of a 60 degree field
    // of view.
    EXPECT_NEAR(tangent_polynomial(SCENE_PI / 6), 0.57735f, 1e-5f);
}

TEST(SceneMath, IdentityCameraGivesTheUnitPlanes) {
    float id[16], planes[6][4];
    mat4_identity(id);
    frustum_planes_from(id, id, planes);
    // With identity matrices clip space is world space, so each row (a, b, c, d) is a face of the
    // cube from -1 to 1, with ax + by + cz + d positive inside. The first row is 1 - x, the right
    // face: x = 1.5 gives -0.5, just what a radius of 0.5 still reaches.
    const float want[6][4] = {{-1, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, -1, 1}, {0, 0, 1, 1}};
    for (int p = 0; p < 6; ++p)
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(planes[p][k], want[p][k]) << p << "," << k;
    // A sphere whose centre is exactly its radius beyond a plane still counts.
    EXPECT_TRUE(sphere_in_planes(planes, 1.5f, 0, 0, 0.5f));
    EXPECT_FALSE(sphere_in_planes(planes, 1.5001f, 0, 0, 0.5f));
}

TEST(SceneMath, PlanesOfARealCameraSeparateInsideFromOutside) {
    const glm::vec3 eye(2, 3, 10), target(0, 0, 0), up(0, 1, 0);
    const glm::mat4 proj = glm::frustum(-0.8f, 0.8f, -0.6f, 0.6f, 1.0f, 50.0f);
    const glm::mat4 view = glm::lookAtRH(eye, target, up);
    float planes[6][4];
    frustum_planes_from(glm::value_ptr(proj), glm::value_ptr(view), planes);
    // Takes clip-space points back to world space; the result is homogeneous and needs the
    // division by w below.
    const glm::mat4 inv = glm::inverse(proj * view);
    // Points just inside and just outside the middle of each face of the
    // clip cube, in the order of the planes (right, left, bottom, top, far, near).
    const glm::vec3 faces[6] = {{1, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int p = 0; p < 6; ++p) {
        // The outer factor has to stay small. With near 1 and far 50, depth tends to 51/49, about
        // 1.041, at infinity, so 1.02 is still a real point some 98 units ahead, while 1.05 would
        // come out behind the eye.
        for (float s : {0.98f, 1.02f}) {
            const glm::vec4 w = inv * glm::vec4(faces[p] * s, 1.0f);
            const glm::vec3 q = glm::vec3(w) / w.w;
            const float d = planes[p][0] * q.x + planes[p][1] * q.y + planes[p][2] * q.z + planes[p][3];
            EXPECT_EQ(d > 0, s < 1) << "plane " << p;
            // A sphere of radius 0 is a point, so the answer must agree with the sign of d. The
            // other two clip coordinates are 0, which keeps the point inside the remaining side
            // planes.
            EXPECT_EQ(sphere_in_planes(planes, q.x, q.y, q.z, 0.0f), s < 1) << "plane " << p;
        }
    }
}

TEST(SceneMath, ProjectAndUnprojectMatchGlmWithYFlipped) {
    const int window_h = 480;
    const int32_t vp[4] = {0, 0, 640, 480};
    const glm::mat4 proj = glm::frustum(-0.5f, 0.5f, -0.375f, 0.375f, 1.0f, 100.0f);
    const glm::mat4 view = glm::lookAtRH(glm::vec3(1, 2, 8), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0));
    const glm::vec4 glm_vp(0, 0, 640, 480);
    std::mt19937 rng(7);
    // The eye is about 8.3 from the origin and a point at most 5.2, so the points all lie in front
    // of the near plane and project_point has to return 1.
    std::uniform_real_distribution<float> u(-3, 3);
    for (int i = 0; i < 50; ++i) {
        const glm::vec3 p(u(rng), u(rng), u(rng));
        float w[3];
        ASSERT_EQ(project_point(p.x, p.y, p.z, w, vp, glm::value_ptr(proj), glm::value_ptr(view)), 1);
        const glm::vec3 g = glm::projectNO(p, view, proj, glm_vp);
        EXPECT_NEAR(w[0], g.x, 1e-3f);
        // project_point counts y downwards from the top of the window and GLM upwards from the
        // bottom: 100 in GLM is 380 here.
        EXPECT_NEAR(w[1], window_h - g.y, 1e-3f);
        EXPECT_NEAR(w[2], g.z, 1e-5f);
        float back[3];
        ASSERT_EQ(unproject_point(w[0], w[1], w[2], back, vp, glm::value_ptr(proj), glm::value_ptr(view)), 1);
        const glm::vec3 o = glm::unProjectNO(glm::vec3(w[0], window_h - w[1], w[2]), view, proj, glm_vp);
        EXPECT_NEAR(back[0], o.x, 2e-3f);
        EXPECT_NEAR(back[1], o.y, 2e-3f);
        EXPECT_NEAR(back[2], o.z, 2e-3f);
        EXPECT_NEAR(back[0], p.x, 2e-3f);
    }
}

// The unprojection that counts the viewport's y offset from the bottom of the
// window, with the caller flipping y against the window height.
glm::vec3 bottom_up_unproject(float wx, float wy_top, float wz, const int32_t vp[4], int window_h,
                              const glm::mat4& pv) {
    // The last row, window_h - 1, becomes 0. The viewport's y offset is then subtracted as if it
    // too were counted from the bottom.
    const float wy = float(window_h - 1) - wy_top;
    const glm::vec4 in((wx - vp[0]) / vp[2] * 2 - 1, (wy - vp[1]) / vp[3] * 2 - 1, wz * 2 - 1, 1);
    const glm::vec4 o = glm::inverse(pv) * in;
    return glm::vec3(o) / o.w;
}

TEST(SceneMath, SubViewportRoundTripIsExact) {
    const int32_t vp[4] = {40, 100, 200, 150};
    const glm::mat4 proj = glm::frustum(-0.6f, 0.6f, -0.45f, 0.45f, 1.0f, 50.0f);
    const glm::mat4 view = glm::lookAtRH(glm::vec3(0, 0, 6), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0));
    const glm::vec3 p(0.7f, -0.4f, 0.3f);
    float w[3], back[3];
    ASSERT_EQ(project_point(p.x, p.y, p.z, w, vp, glm::value_ptr(proj), glm::value_ptr(view)), 1);
    // The picture of the point lies inside the sub-viewport.
    EXPECT_GT(w[1], 100.0f);
    EXPECT_LT(w[1], 250.0f);
    ASSERT_EQ(unproject_point(w[0], w[1], w[2], back, vp, glm::value_ptr(proj), glm::value_ptr(view)), 1);
    EXPECT_NEAR(back[0], p.x, 1e-4f);
    EXPECT_NEAR(back[1], p.y, 1e-4f);
    EXPECT_NEAR(back[2], p.z, 1e-4f);
    // A top-down y between 100 and 250 turns into 229 to 379, which is 0.72 to 2.72 in clip space
    // after the offset of 100 and the height of 150. That is the upper part of the view or above
    // it, while the point has y = -0.4, so the result misses by far more than 0.5.
    const glm::vec3 wrong = bottom_up_unproject(w[0], w[1], w[2], vp, 480, proj * view);
    EXPECT_GT(std::fabs(wrong.y - p.y), 0.5f);
}

TEST(SceneMath, DegenerateCamerasLeaveTheOutputs) {
    const int32_t vp[4] = {0, 0, 64, 64};
    const glm::mat4 proj = glm::frustum(-1.f, 1.f, -1.f, 1.f, 1.f, 10.f);
    const glm::mat4 view = glm::lookAtRH(glm::vec3(0, 0, 5), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0));
    // Marker values: both refused calls share this array, and a write by either one shows in the
    // checks at the end.
    float out[3] = {7, 8, 9};
    // The eye itself projects to w = 0.
    EXPECT_EQ(project_point(0, 0, 5, out, vp, glm::value_ptr(proj), glm::value_ptr(view)), 0);
    // A zero projection makes the combined matrix singular, so there is no inverse to unproject
    // with.
    float zero[16] = {};
    EXPECT_EQ(unproject_point(3, 4, 0.5f, out, vp, zero, glm::value_ptr(view)), 0);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], 8);
    EXPECT_EQ(out[2], 9);
}

TEST(SceneMath, InverseMatchesGlm) {
    // The perspective factor makes the bottom row differ from (0, 0, 0, 1), so an inverse that
    // assumes an affine matrix would fail here.
    const glm::mat4 m = glm::frustum(-0.6f, 0.6f, -0.45f, 0.45f, 1.0f, 50.0f) *
                        glm::lookAtRH(glm::vec3(3, 1, 6), glm::vec3(0, 1, 0), glm::vec3(0, 1, 0));
    float inv[16];
    ASSERT_TRUE(mat4_invert(glm::value_ptr(m), inv));
    expect_matrix_near(inv, glm::inverse(m), 1e-4f);
}

TEST(SceneMath, ObjectSpaceUndoesRotationAndTranslationOnly) {
    const glm::mat4 r = glm::rotate(glm::translate(glm::mat4(1), glm::vec3(10, -2, 3)), 0.7f, glm::vec3(0, 0, 1));
    ObjectSpace w;
    std::memcpy(w.m, glm::value_ptr(r), sizeof w.m);
    const glm::vec3 local(1, 2, 3);
    const glm::vec3 world = glm::vec3(r * glm::vec4(local, 1));
    float p[3];
    w.point(world.x, world.y, world.z, p);
    EXPECT_NEAR(p[0], 1, 1e-5f);
    EXPECT_NEAR(p[1], 2, 1e-5f);
    EXPECT_NEAR(p[2], 3, 1e-5f);
    // A scale stays in the result.
    const glm::mat4 s = glm::scale(glm::mat4(1), glm::vec3(2, 2, 2));
    // A true inverse would take x = 1 to 0.5. Getting 2 shows that callers must not expect a scale
    // to be divided out.
    std::memcpy(w.m, glm::value_ptr(s), sizeof w.m);
    w.point(1, 0, 0, p);
    EXPECT_FLOAT_EQ(p[0], 2);
}

}  // namespace
