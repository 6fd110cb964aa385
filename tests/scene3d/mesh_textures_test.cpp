// Cel-shading ramps: the texture size and texel rules as tables, the
// program's numbers as levels, and on Mesa the uploaded texture (BGRA and
// RGBA data read back alike) and the dropping of built ramps when the
// program sets new levels.
#include "scene3d/mesh_textures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/program_end.h"
#include "files/memory_block.h"
#include "gfx2d/gl_context.h"
#include "scene3d/frame_commands.h"
#include "scene3d/rainbows3d.h"
#include "scene3d/texture_commands.h"
#include "tests/scene3d/scene_fixture.h"
#include "tests/support/model_test_support.h"

namespace {

struct Texel {
    int r, g, b, a;
    bool operator==(const Texel&) const = default;
};

std::vector<Texel> texels_of(const std::vector<uint32_t>& colours, const std::vector<uint8_t>& levels,
                             RampLayout* layout_out = nullptr) {
    const RampLayout layout = ramp_layout(int32_t(colours.size()), int32_t(levels.size()));
    std::vector<uint8_t> bytes(size_t(layout.width) * layout.rows * 4, 0xAB);
    ramp_texels(colours.data(), int32_t(colours.size()), levels.data(), int32_t(levels.size()), layout, bytes.data());
    std::vector<Texel> out;
    for (size_t i = 0; i < bytes.size(); i += 4) out.push_back({bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]});
    if (layout_out) *layout_out = layout;
    return out;
}

std::vector<uint8_t> default_ramp() { return {DEFAULT_CEL_RAMP, DEFAULT_CEL_RAMP + DEFAULT_CEL_RAMP_LEVELS}; }

}  // namespace

TEST(MeshTextures, LayoutFollowsColourAndLevelCounts) {
    struct Case {
        int colours, levels, width, rows;
    } cases[] = {
        {3, 16, 64, 4},   {0, 16, 64, 1},    {1, 16, 64, 1},    {5, 1, 64, 8},     {16, 17, 128, 16},
        {2, 40, 256, 2},  {2, 64, 256, 2},   {2, 65, 512, 2},   {2, 1000, 512, 2}, {256, 16, 64, 256},
        {257, 16, 64, 256}, {300, 16, 64, 256},  // a vertex's 8-bit index reaches no further row
    };
    for (const Case& k : cases) {
        const RampLayout l = ramp_layout(k.colours, k.levels);
        EXPECT_EQ(l.width, k.width) << k.colours << " colours, " << k.levels << " levels";
        EXPECT_EQ(l.rows, k.rows) << k.colours << " colours, " << k.levels << " levels";
        EXPECT_FLOAT_EQ(l.row_height, 1.0f / float(k.rows));
    }
}

TEST(MeshTextures, TexelsShowEachColourThroughTheLevels) {
    RampLayout layout;
    const std::vector<Texel> red = texels_of({0x0000FF}, default_ramp(), &layout);
    ASSERT_EQ(layout.width, 64);
    EXPECT_EQ(red[0], (Texel{100, 0, 0, 255}));
    EXPECT_EQ(red[63], (Texel{255, 0, 0, 255}));
    for (int x = 4; x <= 27; ++x) EXPECT_EQ(red[x], (Texel{160, 0, 0, 255})) << x;
    EXPECT_EQ(red[28], (Texel{207, 0, 0, 255}));

    // Three colours in four rows: the fourth repeats the first; a command
    // value is grey; channels scale one by one, truncating.
    const std::vector<Texel> three = texels_of({0x804020, 0xFFFFFFFD, 0x00FF00}, {100, 255}, &layout);
    ASSERT_EQ(layout.rows, 4);
    auto at = [&](int x, int r) { return three[size_t(r) * 64 + x]; };
    EXPECT_EQ(at(0, 0), (Texel{0x20 * 100 / 255, 0x40 * 100 / 255, 0x80 * 100 / 255, 255}));
    EXPECT_EQ(at(63, 0), (Texel{0x20, 0x40, 0x80, 255}));
    EXPECT_EQ(at(10, 1), (Texel{100, 100, 100, 255}));
    EXPECT_EQ(at(40, 2), (Texel{0, 255, 0, 255}));
    for (int x = 0; x < 64; ++x) EXPECT_EQ(at(x, 3), at(x, 0)) << x;

    // No colours: one white row.
    const std::vector<Texel> empty = texels_of({}, {50});
    ASSERT_EQ(empty.size(), 64u);
    EXPECT_EQ(empty[0], (Texel{50, 50, 50, 255}));

    // Columns pick levels by x * n / W: 40 levels over 256 texels.
    std::vector<uint8_t> forty(40);
    for (int i = 0; i < 40; ++i) forty[i] = uint8_t(i * 6);
    const std::vector<Texel> wide = texels_of({0xFFFFFF}, forty, &layout);
    ASSERT_EQ(layout.width, 256);
    for (int x : {0, 6, 7, 100, 255}) EXPECT_EQ(wide[x].r, forty[x * 40 / 256] * 255 / 255) << x;
}

TEST(MeshTextures, ProgramNumbersBecomeLevels) {
    struct Case {
        double value;
        int level;
    } cases[] = {
        {0.0, 0},   {0.5, 127},  {1.0, 255}, {1.5, 126},  // 382 keeps its low byte
        {-1.0, 1},  {-0.5, 129}, {128.0, 128},            // 32640
        {128.6, 0}, {-129.0, 0}, {1e300, 0}, {std::nan(""), 0},  // outside 16 bits: -32768
    };
    for (const Case& k : cases) EXPECT_EQ(cel_level_from_number(k.value), k.level) << k.value;
}

// An empty level array fails the bounds test like any access past its end:
// the report, error 9 and the end of the program.
TEST(MeshTexturesDeath, AnEmptyLevelArrayEndsTheProgram) {
    // A fresh process: the GL tests of this binary leave driver threads a fork would copy.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RtArray<double> empty;
    EXPECT_EXIT(
        {
            program_end_set_hook([] { std::fprintf(stderr, "code %d", last_error_code); });
            scene3d_set_cel_ramp(&empty);
        },
        testing::ExitedWithCode(1), "^bounds: \\[   0\\]\naccess: \\[   0\\]\ncode 9$");
}

namespace {
class MeshTexturesGl : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        if (scene) cel_ramp.count = 0;
    }
    void TearDown() override {
        SceneFixture::TearDown();
        cel_ramp.count = 0;
    }
    std::vector<uint8_t> read_texture(GLuint name, int w, int h) {
        std::vector<uint8_t> bytes(size_t(w) * h * 4);
        glBindTexture(GL_TEXTURE_2D, name);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        return bytes;
    }
};
}  // namespace

TEST_F(MeshTexturesGl, BgraAndRgbaUploadsHoldTheSameTexels) {
    MeshObjectX rgba_mesh, bgra_mesh;
    for (MeshObjectX* m : {&rgba_mesh, &bgra_mesh})
        fill_mesh(m, {{vtx(0, 0, 0, 0x0000FF), vtx(1, 0, 0, 0x204080), vtx(0, 1, 0, 0xFFFFFFFE)}});
    ASSERT_EQ(rgba_mesh.colours.count, 3);
    scene->create_mesh_textures(&rgba_mesh, false);
    scene->create_mesh_textures(&bgra_mesh, true);
    ASSERT_NE(rgba_mesh.ramp_texture, 0u);
    ASSERT_NE(bgra_mesh.ramp_texture, 0u);
    EXPECT_FLOAT_EQ(rgba_mesh.ramp_row_height, 0.25f);
    EXPECT_EQ(cel_ramp.count, DEFAULT_CEL_RAMP_LEVELS);  // the default ramp filled in

    GLint w = 0, h = 0, wrap_s = 0, wrap_t = 0;
    glBindTexture(GL_TEXTURE_2D, rgba_mesh.ramp_texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap_s);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap_t);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(wrap_s, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(wrap_t, GL_REPEAT);

    const std::vector<uint8_t> a = read_texture(rgba_mesh.ramp_texture, 64, 4);
    const std::vector<uint8_t> b = read_texture(bgra_mesh.ramp_texture, 64, 4);
    EXPECT_EQ(a, b);
    std::vector<uint8_t> expected(a.size());
    ramp_texels(rgba_mesh.colours.data, 3, DEFAULT_CEL_RAMP, DEFAULT_CEL_RAMP_LEVELS, ramp_layout(3, 16),
                expected.data());
    EXPECT_EQ(a, expected);
    EXPECT_EQ(a[63 * 4], 255);  // red of the red row at full level

    // Built once: a second call keeps the name.
    const uint32_t name = rgba_mesh.ramp_texture;
    scene->create_mesh_textures(&rgba_mesh, false);
    EXPECT_EQ(rgba_mesh.ramp_texture, name);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(MeshTexturesGl, NewLevelsDropBuiltRamps) {
    SceneObject* slot = scene->object_slot(4095);
    ASSERT_NE(slot, nullptr);
    growlist_reserve(&slot->meshes, 2);
    slot->meshes.count = 2;
    for (MeshObjectX& m : slot->meshes) {
        fill_mesh(&m, {{vtx(0, 0, 0, 0xFF), vtx(1, 0, 0), vtx(0, 1, 0)}});
        scene->create_mesh_textures(&m, g->bgra_supported != 0);
    }
    const uint32_t first = slot->meshes[0].ramp_texture, second = slot->meshes[1].ramp_texture;
    ASSERT_TRUE(glIsTexture(first));

    // No levels: the ramp becomes the one level 255 and built textures stay.
    scene->set_cel_ramp(nullptr, 0);
    ASSERT_EQ(cel_ramp.count, 1);
    EXPECT_EQ(cel_ramp[0], 255);
    EXPECT_EQ(slot->meshes[0].ramp_texture, first);

    // The program's array: levels converted, every built ramp dropped.
    RtArray<double> values;
    const double numbers[] = {0.0, 0.5, 1.0, 1.5};
    array_set_list(&values, 4, numbers, ArrayGrowth::step8);
    scene3d_set_cel_ramp(&values);
    ASSERT_EQ(cel_ramp.count, 4);
    EXPECT_EQ(std::vector<uint8_t>(cel_ramp.data, cel_ramp.data + 4), (std::vector<uint8_t>{0, 127, 255, 126}));
    EXPECT_EQ(slot->meshes[0].ramp_texture, 0u);
    EXPECT_EQ(slot->meshes[1].ramp_texture, 0u);
    EXPECT_FALSE(glIsTexture(first));
    EXPECT_FALSE(glIsTexture(second));

    // The next build uses the new ramp.
    scene->create_mesh_textures(&slot->meshes[0], false);
    const std::vector<uint8_t> t = read_texture(slot->meshes[0].ramp_texture, 64, 2);
    EXPECT_EQ(t[0], 0);           // level 0 in the first quarter
    EXPECT_EQ(t[16 * 4], 127);    // level 127 in the second
    EXPECT_EQ(t[63 * 4], 126);
}

TEST_F(MeshTexturesGl, TextureCommandsBindThePairAndPointTheSamplers) {
    make_quadrant_sprite(10, 16, 16);
    make_quadrant_sprite(11, 16, 16);
    scene3d_set_texture_mode(0);
    scene3d_set_textures(10, 11);
    EXPECT_EQ(scene3d_command_state().textures[0], 10);
    EXPECT_EQ(scene3d_command_state().textures[1], 11);
    GLint unit0 = 0, unit1 = 0;
    gl_ext.glActiveTextureARB(GL_TEXTURE1_ARB);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit1);
    gl_ext.glActiveTextureARB(GL_TEXTURE0_ARB);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit0);
    EXPECT_EQ(GLuint(unit0), g->sprites[11].texture);  // the second sprite on unit 0
    EXPECT_EQ(GLuint(unit1), g->sprites[10].texture);
    scene3d_set_textures(-1, -1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

    // A current program gets its two samplers pointed at units 0 and 1.
    if (gl_ext.glCreateShaderObjectARB) {
        const std::string fragment =
            "uniform sampler2D TextureID1; uniform sampler2D TextureID2;\n"
            "void main() { gl_FragColor = texture2D(TextureID1, vec2(0.5)) + texture2D(TextureID2, vec2(0.5)); }\n";
        auto* bytes = new uint8_t[fragment.size()];
        std::memcpy(bytes, fragment.data(), fragment.size());
        MemoryBlock* block = memory_block_adopt(bytes, fragment.size());
        char name[MEMORY_NAME_MAX + 1] = {};
        memory_block_name(block, name);
        ASSERT_TRUE(scene->load_shader(0, "", name, nullptr));
        memory_block_release(block);
        scene->use_shader(0);
        const GLhandleARB program = scene->shader_slots[0].program;
        const GLint first = gl_ext.glGetUniformLocationARB(program, "TextureID1");
        const GLint second = gl_ext.glGetUniformLocationARB(program, "TextureID2");
        gl_ext.glUniform1iARB(first, 3);
        gl_ext.glUniform1iARB(second, 4);
        scene3d_set_textures(10, 11);
        auto get_uniform = reinterpret_cast<PFNGLGETUNIFORMIVARBPROC>(platform_gl_get_proc("glGetUniformivARB"));
        GLint units[2] = {-1, -1};
        get_uniform(program, first, &units[0]);
        get_uniform(program, second, &units[1]);
        EXPECT_EQ(units[0], 0);
        EXPECT_EQ(units[1], 1);
        scene->use_shader(-1);
        scene3d_set_textures(-1, -1);
    }

    scene3d_set_sphere_mapping(5);
    EXPECT_EQ(scene->sphere_mapping, 1);
    scene3d_set_sphere_mapping(0);
    EXPECT_EQ(scene->sphere_mapping, 0);
}
