// The scene object as the frame uses it: it links itself to the graphics
// object and unlinks on deletion, leaving a pass only changes a pass that is
// open, and selecting no shader records -1.
#include "scene3d/rainbows3d.h"

#include <gtest/gtest.h>

#include "gfx2d/graphics.h"

TEST(Rainbows3D, LinksToTheGraphicsObjectForItsLifetime) {
    OpenGLRainbows graphics;
    auto* scene = new Rainbows3D(&graphics);
    EXPECT_EQ(graphics.scene3d, scene);
    delete scene;
    EXPECT_EQ(graphics.scene3d, nullptr);
}

TEST(Rainbows3D, LeavingAndShaderSelectionKeepTheirState) {
    Rainbows3D scene(nullptr);
    scene.leave_3d_mode(0);
    EXPECT_EQ(scene.pass_flag, 0);
    scene.pass_flag = 1;
    scene.leave_3d_mode(0);
    EXPECT_EQ(scene.pass_flag, 0);
    scene.current_shader = 3;
    scene.use_shader(-1);
    EXPECT_EQ(scene.current_shader, -1);
    scene.use_shader(7);  // an empty slot selects nothing
    EXPECT_EQ(scene.current_shader, -1);
    scene3d_set_texture_mode(2);
    EXPECT_EQ(scene3d_texture_mode(), 2);
    scene3d_set_texture_mode(0);
}
