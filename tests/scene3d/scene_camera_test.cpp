// The camera on Mesa: a floor seen from straight above, or a hair off it,
// draws as the square its distance and field of view give, wherever the eye
// sits in that last hair; an eye exactly above with up along the view draws
// nothing and leaves no NaN in the camera's matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scene3d/rainbows3d.h"
#include "tests/scene3d/scene_fixture.h"
#include "tests/support/model_test_support.h"

namespace {

class SceneCamera : public SceneFixture {
protected:
    static constexpr float FOV = 85.0f;

    void SetUp() override {
        SceneFixture::SetUp();
        if (!scene) return;
        g->alpha = 1.0f;
        scene->begin_3d(1.0f, 100.0f, FOV);
        // The floor: a white 2 x 2 square in the plane y = 0 around the origin.
        const float c[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        std::vector<MeshVertex> floor;
        for (int k : {0, 1, 2, 0, 2, 3}) floor.push_back(vtx(c[k][0], 0, c[k][1], 0xFFFFFF));
        fill_mesh(&single_mesh_object(scene, 1), {floor});
        finish_mesh(&scene->object_slot(1)->meshes[0]);
    }
    void TearDown() override {
        if (scene) scene->leave_3d_mode(0);
        SceneFixture::TearDown();
    }

    struct Coverage {
        int pixels = 0, left = 640, right = -1, top = 480, bottom = -1;
    };
    Coverage draw_floor_from(float ex, float ey, float ez) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene->set_camera(ex, ey, ez, 0, 0, 0);
        scene->draw_object(1, 0, 0, 0, false);
        const Picture p = read_frame();
        Coverage c;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                if (p.rgb(x, y) != BLACK) {
                    ++c.pixels;
                    c.left = std::min(c.left, x), c.right = std::max(c.right, x);
                    c.top = std::min(c.top, y), c.bottom = std::max(c.bottom, y);
                }
        return c;
    }
};

TEST_F(SceneCamera, AFloorSeenFromAboveCoversItsSquare) {
    // 10 units below the eye, the floor's 2 units span 2 / (10 tan(fov / 2))
    // of the viewport's half height (the scene's own tangent, in double).
    const double half = FOV * 3.1415927 / 360.0, x2 = half * half;
    const double tan_half =
        half * (1 + x2 * (0.3333314 + x2 * (0.1333924 + x2 * (0.05337406 +
                                                             x2 * (0.02456509 + x2 * (0.002900525 + x2 * 0.009516809))))));
    const double side = 2.0 / (10.0 * tan_half) * 240.0;
    for (float off : {0.0001f, 0.001f, 0.01f, 0.1f}) {
        SCOPED_TRACE(testing::Message() << "eye (0, 10, " << off << ")");
        const Coverage c = draw_floor_from(0, 10, off);
        // Rasterising a square of this side can miss or add at most a pixel
        // row along each edge.
        EXPECT_NEAR(c.pixels, side * side, 4 * side + 4);
        EXPECT_NEAR(c.right - c.left + 1, side, 2.0);
        EXPECT_NEAR(c.bottom - c.top + 1, side, 2.0);
        EXPECT_NEAR((c.left + c.right) / 2.0, 319.5, 1.5);
        EXPECT_NEAR((c.top + c.bottom) / 2.0, 239.5, 1.5);
    }
}

TEST_F(SceneCamera, AnEyeExactlyAboveWithUpAlongTheViewDrawsNothing) {
    // The side and up axes are zero, so the view flattens the world onto a
    // line: nothing covers a pixel, and the matrices hold no NaN.
    const Coverage c = draw_floor_from(0, 10, 0);
    EXPECT_EQ(c.pixels, 0);
    for (float v : scene->view_matrix) EXPECT_FALSE(std::isnan(v));
    for (const auto& plane : scene->frustum_planes)
        for (float v : plane) EXPECT_FALSE(std::isnan(v));
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

}  // namespace
