// Sprites and text at 3D points on Mesa: the billboard draws under culling
// mode -1 (its quad faces the camera, so culling keeps it) and gives the
// program's cull mode back, refused sprite numbers change nothing, and text
// lands at a point's projection or as a quad there.
#include "scene3d/scene_sprite_commands.h"

#include <gtest/gtest.h>

#include "frame/runtime_state.h"
#include "scene3d/frame_commands.h"
#include "scene3d/rainbows3d.h"
#include "tests/scene3d/scene_fixture.h"

namespace {

class SceneSpriteCommands : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        if (!scene) return;
        scene3d_begin(1, 100, 60);  // camera at the origin looking down -z
    }
    // Lit pixels of the frame inside the rectangle.
    static int lit(const Picture& p, int l, int t, int r, int b) {
        int n = 0;
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x) n += (p.at(x, y) & 0xFFFFFF) != 0;
        return n;
    }
};

}  // namespace

TEST_F(SceneSpriteCommands, BillboardDrawsUnderItsOwnCullingAndGivesTheProgramsBack) {
    make_quadrant_sprite(3, 16, 16);
    scene3d_set_cull(1);  // clockwise fronts: the camera-facing quad would be culled
    scene3d_draw_billboard(3, 0, -4, -20, 1);
    const Picture p = read_frame();
    EXPECT_GT(lit(p, 300, 220, 340, 260), 1000);
    EXPECT_EQ(lit(p, 0, 0, 100, 100), 0);
    EXPECT_EQ(scene->cull_mode, 1);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    GLint front = 0;
    glGetIntegerv(GL_FRONT_FACE, &front);
    EXPECT_EQ(front, GL_CW);

    // Refused numbers draw nothing and leave even a kept mode alone.
    glClear(GL_COLOR_BUFFER_BIT);
    scene->cull_mode = 2;
    for (int32_t refused : {-1, 32768, 65535}) {
        scene3d_draw_billboard(refused, 0, -4, -20, 1);
        EXPECT_EQ(scene->cull_mode, 2) << refused;
    }
    EXPECT_EQ(lit(read_frame(), 0, 0, 640, 480), 0);
}

TEST_F(SceneSpriteCommands, TextLandsAtThePointsProjection) {
    g->build_default_font(0);
    g_runtime.current_font = 0;
    const RtString text("WW");
    // Size 0: upright in the window, at the projection of a point right and above the centre.
    scene3d_print_text_at(&text, 5, 5, -20, 0, 1);
    Picture p = read_frame();
    EXPECT_GT(lit(p, 320, 80, 640, 240), 0);
    EXPECT_EQ(lit(p, 0, 240, 320, 480), 0);
    // A size: a quad at the point, below and left of the centre this time.
    glClear(GL_COLOR_BUFFER_BIT);
    scene3d_print_text_at(&text, -5, -5, -20, 0.1, 0);
    p = read_frame();
    EXPECT_GT(lit(p, 0, 240, 320, 480), 0);
    EXPECT_EQ(lit(p, 330, 0, 640, 230), 0);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}
