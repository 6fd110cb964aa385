// The 3D draw commands on Mesa: objects drawn with the program's texture
// pair, tweened by the range rule, out-of-range objects ignored; billboards
// drawn under culling -1 with the program's cull mode back afterwards and
// sprites from 32768 refused; text at a world point.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/runtime_record.h"
#include "scene3d/draw_commands.h"
#include "scene3d/frame_commands.h"
#include "scene3d/rainbows3d.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/model_test_support.h"
#include "tests/support/rt_text.h"

namespace {

class DrawCommands : public GlFixture {
protected:
    Rainbows3D* scene = nullptr;
    void SetUp() override {
        GlFixture::SetUp();
        if (!g) return;
        scene = new Rainbows3D(g);
        g->alpha = 1.0f;
        scene3d_begin(1, 100, 60);
        scene3d_set_camera(0, 0, 5, 0, 0, 0);
        gl_cache_disable(GLC_BLEND);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override {
        delete scene;
        scene3d_command_state() = Scene3dCommandState{};
        if (g) g->set_default_gl_state();
        GlFixture::TearDown();
    }
    // Object `object`: one frame per x offset, each a quad of side 0.4
    // (clockwise from the camera) with uv inside an 8x8 picture's texture.
    void put_quads(int object, std::initializer_list<float> xs) {
        SceneObject* slot = scene->object_slot(object);
        slot->release();
        growlist_reserve(&slot->meshes, 1);
        slot->meshes.count = 1;
        slot->in_use = 1;
        MeshObjectX& mesh = slot->meshes[0];
        for (float x : xs) {
            MeshFrame f;
            for (auto [dx, dy] : {std::pair{-1, -1}, {-1, 1}, {1, 1}, {-1, -1}, {1, 1}, {1, -1}})
                vertex_list_append(&f.source, vtx(x + 0.2f * dx, 0.2f * dy, 0, 0xFFFFFF, 0.2f, 0.2f));
            growlist_append(&mesh.frames, std::move(f));
        }
        mesh_build_colour_list(&mesh);
        mesh.compile();
        mesh_compute_frame_bounds(&mesh);
    }
    int non_black() {
        const Picture p = read_frame();
        return int(std::count_if(p.pixels.begin(), p.pixels.end(), [](uint32_t c) { return (c & 0xFFFFFF) != 0; }));
    }
};

TEST_F(DrawCommands, ObjectsDrawWithThePairAndTheRangeRule) {
    make_sprite(10, make_picture(8, 8, [](int, int) { return GREEN; }));
    scene3d_command_state().textures[0] = 10;
    put_quads(1, {-2, -1, 0, 1, 2});
    scene3d_draw_object(1, 0);
    EXPECT_EQ(read_frame().rgb(320 - 166, 240), GREEN);  // frame 0 at x = -2, textured
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene3d_draw_object_tween(1, 0, 4, 0.5, 1);
    EXPECT_EQ(read_frame().rgb(320, 240), GREEN);  // frame 2
    EXPECT_EQ(read_frame().rgb(320 - 166, 240), BLACK);

    // Numbers that name no slot bind nothing and draw nothing.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    g->bind_sprite_texture(-1, -1, false, nullptr);
    for (int object : {-1, 4096, 1 << 30}) {
        scene3d_draw_object(object, 0);
        scene3d_draw_object_tween(object, 0, 1, 0.5, 0);
    }
    EXPECT_EQ(g->bound_texture_a, -1);
    EXPECT_EQ(non_black(), 0);
}

TEST_F(DrawCommands, BillboardCullingAndRefusedSprites) {
    make_sprite(11, make_picture(8, 8, [](int, int) { return RED; }));
    scene3d_set_cull(1);
    for (int sprite : {-1, 32768, 65535 + 11}) {
        scene3d_draw_billboard(sprite, 0, 0, 0, 0.1);
        EXPECT_EQ(scene->cull_mode, 1) << sprite;
    }
    EXPECT_EQ(non_black(), 0);
    GLint front = 0;
    scene3d_draw_billboard(11, 0, 0, 0, 0.1);
    EXPECT_GT(non_black(), 20);
    EXPECT_EQ(scene->cull_mode, 1);
    glGetIntegerv(GL_FRONT_FACE, &front);
    EXPECT_EQ(front, GL_CW);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    scene3d_set_cull(0);
    scene3d_draw_billboard(11, 0, 0, 0, 0.1);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
}

TEST_F(DrawCommands, TextAtAWorldPoint) {
    g->build_default_font(0);
    g_runtime.current_font = 0;
    const RtString s = text("HELLO");
    scene3d_print_text_at(&s, 0, 0, 0, 0, 0);
    const Picture p = read_frame();
    int near_centre = 0;
    for (int y = 200; y < 280; ++y)
        for (int x = 240; x < 400; ++x) near_centre += (p.rgb(x, y) & 0xFFFFFF) != 0;
    EXPECT_GT(near_centre, 10);
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

}  // namespace
