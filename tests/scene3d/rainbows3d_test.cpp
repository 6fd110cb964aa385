// The scene object as the frame uses it: it links itself to the graphics
// object and unlinks on deletion, leaving a pass only changes a pass that is
// open, and selecting a shader hands its program to GL.
#include "scene3d/rainbows3d.h"

#include <gtest/gtest.h>

#include <vector>

#include "gfx2d/gl_context.h"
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
    // Selecting goes to GL as the slot's program; an empty slot (program 0)
    // and anything outside 0..254 give fixed-function drawing.
    const GlEntryPoints saved = gl_ext;
    static std::vector<GLhandleARB> used;
    used.clear();
    gl_ext.glUseProgramObjectARB = [](GLhandleARB program) { used.push_back(program); };
    scene.shader_slots[4].program = 77;
    scene.use_shader(4);
    EXPECT_EQ(scene.current_shader, 4);
    scene.use_shader(7);
    EXPECT_EQ(scene.current_shader, 7);
    scene.use_shader(255);
    EXPECT_EQ(scene.current_shader, -1);
    scene.use_shader(4);
    scene.use_shader(-1);
    EXPECT_EQ(scene.current_shader, -1);
    EXPECT_EQ(used, (std::vector<GLhandleARB>{77, 0, 0, 77, 0}));
    // Without the entry point nothing changes.
    gl_ext.glUseProgramObjectARB = nullptr;
    scene.current_shader = 3;
    scene.use_shader(-1);
    EXPECT_EQ(scene.current_shader, 3);
    scene.shader_slots[4].program = 0;
    gl_ext = saved;
    scene3d_set_texture_mode(2);
    EXPECT_EQ(scene3d_texture_mode(), 2);
    scene3d_set_texture_mode(0);
}
