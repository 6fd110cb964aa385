// The transform stack against GLM products: the level matrix T x R1 x R0 x S,
// single-axis and skipped rotation axes, the lists applied again after rotate
// or a user matrix, push and pop, user matrices in order and the list limits.
#include <gtest/gtest.h>

#define GLM_FORCE_SILENT_WARNINGS
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>

#include "scene3d/transform_stack.h"

namespace {

constexpr float DEG = 0.017453292f;

void expect_level(TransformStack& s, const glm::mat4& want, float tol = 2e-6f) {
    const float* got = s.matrix();
    const float* w = glm::value_ptr(want);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], w[i], tol * std::max(1.0f, std::fabs(w[i]))) << "element " << i;
}

glm::mat4 rot(float deg, glm::vec3 axis) { return glm::rotate(glm::mat4(1), deg * DEG, glm::normalize(axis)); }

TEST(TransformStack, LevelMatrixIsTranslateThenLaterRotationsThenScale) {
    TransformStack s;
    s.set_scale(2, 3, 4);
    s.move(1, 2, 3);
    s.rotate(30, 0, 1, 0);
    s.rotate(45, 1, 1, 0);
    const glm::mat4 want = glm::translate(glm::mat4(1), glm::vec3(1, 2, 3)) * rot(45, {1, 1, 0}) *
                           rot(30, {0, 1, 0}) * glm::scale(glm::mat4(1), glm::vec3(2, 3, 4));
    expect_level(s, want);
}

TEST(TransformStack, RotationAxes) {
    struct Case {
        float x, y, z;
        glm::mat4 want;
    };
    const Case cases[] = {
        // One non-zero component names that axis with its sign, whatever its length.
        {0, 0, -2, rot(-40, {0, 0, 1})},
        {0.00001f, 0, 0, rot(40, {1, 0, 0})},
        {0, 7, 0, rot(40, {0, 1, 0})},
        // Two tiny components make an axis too short to use: no rotation.
        {0.00001f, 0.00001f, 0, glm::mat4(1)},
        {0, 0, 0, glm::mat4(1)},
        {3, 4, 0, rot(40, {3, 4, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.z);
        TransformStack s;
        s.rotate(40, c.x, c.y, c.z);
        expect_level(s, c.want);
    }
}

TEST(TransformStack, RotateAfterABuildAppliesTheListsAgain) {
    const glm::mat4 t = glm::translate(glm::mat4(1), glm::vec3(1, 0, 0));
    const glm::mat4 r = rot(90, {0, 1, 0});
    TransformStack s;
    s.move(1, 0, 0);
    expect_level(s, t);
    s.rotate(90, 0, 1, 0);
    expect_level(s, t * t * r);
    // Move puts the base back first.
    TransformStack fresh;
    fresh.move(1, 0, 0);
    fresh.rotate(90, 0, 1, 0);
    expect_level(fresh, t * r);
    // The same holds for a user matrix.
    const glm::mat4 u = glm::scale(glm::mat4(1), glm::vec3(1, 2, 1));
    TransformStack with_user;
    with_user.move(0, 3, 0);
    with_user.matrix();
    with_user.push_user_matrix(glm::value_ptr(u));
    const glm::mat4 t3 = glm::translate(glm::mat4(1), glm::vec3(0, 3, 0));
    expect_level(with_user, t3 * u * t3);
}

TEST(TransformStack, UserMatricesComeBeforeTheLevelsOwnTransforms) {
    const glm::mat4 u0 = rot(20, {0, 0, 1}), u1 = glm::translate(glm::mat4(1), glm::vec3(0, 5, 0));
    TransformStack s;
    s.move(1, 2, 3);
    s.push_user_matrix(glm::value_ptr(u0));
    s.push_user_matrix(glm::value_ptr(u1));
    s.rotate(10, 1, 0, 0);
    expect_level(s, u0 * u1 * glm::translate(glm::mat4(1), glm::vec3(1, 2, 3)) * rot(10, {1, 0, 0}));
    // A 17th matrix or rotation is ignored, yet the level is marked stale.
    TransformStack full;
    const glm::mat4 shift = glm::translate(glm::mat4(1), glm::vec3(1, 0, 0));
    for (int i = 0; i < 17; ++i) full.push_user_matrix(glm::value_ptr(shift));
    EXPECT_EQ(full.current().user_matrix_count, 16);
    EXPECT_EQ(full.current().matrix_current, 0);
    expect_level(full, glm::translate(glm::mat4(1), glm::vec3(16, 0, 0)));
    for (int i = 0; i < 17; ++i) full.rotate(1, 0, 0, 1);
    EXPECT_EQ(full.current().rotation_count, 16);
}

TEST(TransformStack, PushInheritsAndPopReturns) {
    TransformStack s;
    s.move(10, 0, 0);
    s.push();
    EXPECT_EQ(s.level_index, 1);
    s.rotate(90, 0, 0, 1);
    const glm::mat4 parent = glm::translate(glm::mat4(1), glm::vec3(10, 0, 0));
    expect_level(s, parent * rot(90, {0, 0, 1}));
    // A move on the child starts again from the parent's matrix.
    s.move(0, 1, 0);
    expect_level(s, parent * glm::translate(glm::mat4(1), glm::vec3(0, 1, 0)));
    s.pop();
    EXPECT_EQ(s.level_index, 0);
    expect_level(s, parent);
    // Pop at level 0 resets it to the identity with empty lists.
    s.rotate(5, 1, 0, 0);
    s.pop();
    EXPECT_EQ(s.level_index, 0);
    EXPECT_EQ(s.current().rotation_count, 0);
    expect_level(s, glm::mat4(1));
    for (int i = 0; i < 16; ++i) s.push();
    EXPECT_EQ(s.level_index, 15);
}

}  // namespace
