// The object draw commands on Mesa: objects drawn with the program's
// texture pair, tweened by the range rule, out-of-range objects ignored, and
// a shader sampling sprite a on unit 0 and b on unit 1.
#include <gtest/gtest.h>

#include <algorithm>

#include "scene3d/draw_commands.h"
#include "gfx2d/gl_context.h"
#include "scene3d/frame_commands.h"
#include "scene3d/rainbows3d.h"
#include "scene3d/texture_commands.h"
#include "tests/scene3d/scene_fixture.h"
#include "tests/support/memory_file.h"
#include "tests/support/model_test_support.h"

namespace {

class DrawCommands : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        if (!scene) return;
        g->alpha = 1.0f;
        scene3d_begin(1, 100, 60);
        scene3d_set_camera(0, 0, 5, 0, 0, 0);
        gl_cache_disable(GLC_BLEND);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override {
        SceneFixture::TearDown();
        scene3d_command_state() = Scene3dCommandState{};
    }
    // Object `object`: one frame per x offset, each a quad of side 0.4
    // (clockwise from the camera) with uv inside an 8x8 picture's texture.
    void put_quads(int object, std::initializer_list<float> xs) {
        MeshObjectX& mesh = single_mesh_object(scene, object);
        for (float x : xs) {
            MeshFrame f;
            for (auto [dx, dy] : {std::pair{-1, -1}, {-1, 1}, {1, 1}, {-1, -1}, {1, 1}, {1, -1}})
                vertex_list_append(&f.source, vtx(x + 0.2f * dx, 0.2f * dy, 0, 0xFFFFFF, 0.2f, 0.2f));
            growlist_append(&mesh.frames, std::move(f));
        }
        finish_mesh(&mesh);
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

TEST_F(DrawCommands, AShaderSeesSpriteAOnUnitZeroAndBOnUnitOne) {
    if (!gl_ext.glUseProgramObjectARB) GTEST_SKIP() << "no shader objects";
    const char* vertex =
        "void main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_TexCoord[1] = gl_MultiTexCoord1;"
        " gl_Position = ftransform(); }";
    const char* fragment =
        "uniform sampler2D TextureID1; uniform sampler2D TextureID2;\n"
        "void main() { gl_FragColor = vec4(texture2D(TextureID1, gl_TexCoord[0].xy).r,"
        " texture2D(TextureID2, gl_TexCoord[1].xy).g, 0.0, 1.0); }";
    MemoryBlock* vb = block_of(std::string_view(vertex));
    MemoryBlock* fb = block_of(std::string_view(fragment));
    const bool loaded = scene->load_shader(30, name_of(vb).c_str(), name_of(fb).c_str(), nullptr);
    memory_block_release(vb);
    memory_block_release(fb);
    ASSERT_TRUE(loaded);
    make_sprite(10, make_picture(8, 8, [](int, int) { return RED; }));
    make_sprite(11, make_picture(8, 8, [](int, int) { return GREEN; }));
    put_quads(1, {0});
    scene->use_shader(30);
    scene3d_set_textures(10, 11);
    scene3d_draw_object(1, 0);
    // Red from a through the first sampler, green from b through the second:
    // swapped units would sample green's red and red's green, black.
    EXPECT_EQ(read_frame().rgb(320, 240), YELLOW);
    scene->use_shader(-1);
}

}  // namespace
