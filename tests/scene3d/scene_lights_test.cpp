// The GL lights and the effect light on a real Mesa context, read back with
// glGetLightfv under the identity camera begin_3d leaves: light numbers wrap,
// each kind's parameters, cut-off 0 and the lighting switch, a negative spot
// cut-off kept out of GL, the effect light's modes, and one lit quad against
// the fixed-function lighting sum computed here.
#include <gtest/gtest.h>

#include <cmath>

#include "scene3d/rainbows3d.h"
#include "tests/scene3d/scene_fixture.h"

namespace {

class SceneLights : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        if (!scene) return;
        scene->begin_3d(1.0f, 100.0f, 60.0f);
        drain_gl_errors();
    }
    void TearDown() override {
        if (scene) {
            for (int i = 0; i < 8; ++i) glDisable(GL_LIGHT0 + i);
            scene->pass_flag = 0;
        }
        SceneFixture::TearDown();
    }
    static std::vector<float> light(int i, GLenum what, int n = 4) {
        GLfloat v[4] = {};
        glGetLightfv(GL_LIGHT0 + i, what, v);
        return std::vector<float>(v, v + n);
    }
    using F = std::vector<float>;
    static GLint integer_of(GLenum what) {
        GLint v[4] = {};
        glGetIntegerv(what, v);
        return v[0];
    }
};

TEST_F(SceneLights, KindsOfLight) {
    struct Case {
        const char* what;
        int n;
        uint32_t colour;
        float x, y, z, dx, dy, dz, cutoff;
        int light;
        F position, specular;
        float gl_cutoff;
    };
    const Case cases[] = {
        {"directional, n = 9 is light 1", 9, 0x0000FF, 5, 5, 5, 0, -1, 0, 180, 1, {0, 1, 0, 0}, {0, 0, 0, 1}, 180},
        {"point above 90", 2, 0x00FF00, 1, 2, 3, 0, 0, 1, 120, 2, {1, 2, 3, 1}, {0, 1, 0, 1}, 180},
        {"spot", 3, 0xFF0000, 0, 5, 0, 0, -2, 0, 45, 3, {0, 5, 0, 1}, {0, 0, 1, 1}, 45},
        {"default: all vectors zero", 4, 0xFFFFFF, 0, 0, 0, 0, 0, 0, 30, 4, {0, 0, 1, 0}, {0, 0, 0, 1}, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene->set_light(c.n, c.colour, c.x, c.y, c.z, c.dx, c.dy, c.dz, c.cutoff, false);
        EXPECT_TRUE(glIsEnabled(GL_LIGHT0 + c.light));
        EXPECT_TRUE(scene->light_mask & (1 << c.light));
        EXPECT_EQ(light(c.light, GL_POSITION), c.position);
        EXPECT_EQ(light(c.light, GL_SPECULAR), c.specular);
        EXPECT_EQ(light(c.light, GL_SPOT_CUTOFF, 1)[0], c.gl_cutoff);
        const F diffuse = {float(c.colour & 255) / 255, float((c.colour >> 8) & 255) / 255,
                           float((c.colour >> 16) & 255) / 255, 1};
        EXPECT_EQ(light(c.light, GL_DIFFUSE), diffuse);
    }
    EXPECT_EQ(light(3, GL_SPOT_DIRECTION, 3), (F{0, -1, 0}));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_EQ(integer_of(GL_COLOR_MATERIAL_PARAMETER), GL_DIFFUSE);
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(SceneLights, NegativeSpotCutoffStaysOutOfGl) {
    scene->set_light(5, 0xFFFFFF, 0, 0, 0, 0, 0, -1, 45, false);
    scene->set_light(5, 0xFFFFFF, 0, 0, 0, 0, 0, -1, -10, false);
    EXPECT_EQ(light(5, GL_SPOT_CUTOFF, 1)[0], 45);
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(SceneLights, CutoffZeroAndTheLightingSwitch) {
    scene->set_light(1, 0xFFFFFF, 0, 0, 0, 0, 0, -1, 180, false);
    scene->set_light(2, 0xFFFFFF, 0, 0, 0, 0, 0, -1, 180, false);
    scene->set_light(1, 0, 0, 0, 0, 0, 0, 0, 0, false);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_EQ(scene->light_mask, 0x04);
    scene->set_light(2, 0, 0, 0, 0, 0, 0, 0, 0, false);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_EQ(scene->light_mask, 0);
    // Switching off a light that is not on still turns lighting off.
    gl_cache_enable(GLC_LIGHTING);
    scene->set_light(6, 0, 0, 0, 0, 0, 0, 0, 0, false);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    // The default light at the camera: the eye at the origin gives the default light.
    scene->set_light_default(0, 0x808080);
    EXPECT_EQ(light(0, GL_POSITION), (F{0, 0, 1, 0}));
}

TEST_F(SceneLights, EffectLight) {
    scene->set_light(-1, 0x112233, 1, 2, 3, 0, 0, 0, 1, false);
    EXPECT_EQ(scene->effect_light_on, 1);
    EXPECT_EQ(scene->effect_mode, 1);
    EXPECT_EQ(scene->shadow_colour, 0x112233u);
    EXPECT_EQ(scene->effect_light_position[2], 3.0f);
    scene->set_light(-2, 0x445566, 7, 8, 9, 0, 0, 0, 0.000001f, false);
    EXPECT_EQ(scene->effect_light_on, 0);
    EXPECT_EQ(scene->effect_mode, 2);
    EXPECT_EQ(scene->shadow_colour, 0x112233u);
    EXPECT_EQ(scene->effect_light_position[0], 1.0f);
    scene->set_light(-3, 0x445566, 7, 8, 9, 0, 0, 0, -5, false);
    EXPECT_EQ(scene->effect_mode, 3);
    EXPECT_EQ(scene->pass_flag, 1);
    scene->set_light(-3, 0x445566, 7, 8, 9, 0, 0, 0, 0, false);
    EXPECT_EQ(scene->pass_flag, 0);
    EXPECT_EQ(scene->light_mask, 0);
}

TEST_F(SceneLights, MarkersShowSpotsButNotTheDefaultLight) {
    auto drawn = [] {
        const Picture p = read_frame();
        return std::count_if(p.pixels.begin(), p.pixels.end(), [](uint32_t c) { return (c & 0xFFFFFF) != 0; });
    };
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene->set_light(0, 0xFFFFFF, 0, 0, 0, 0, 0, 0, 45, true);
    EXPECT_EQ(drawn(), 0);
    // A spot at (0, 0, -20) pointing along +x: a point and a line to its right.
    scene->set_light(1, 0xFFFFFF, 0, 0, -20, 1, 0, 0, 30, true);
    EXPECT_GT(drawn(), 40);
    const Picture p = read_frame();
    EXPECT_NE(p.at(320, 240) & 0xFFFFFF, 0u);
    EXPECT_NE(p.at(400, 240) & 0xFFFFFF, 0u);
    EXPECT_EQ(p.at(240, 240) & 0xFFFFFF, 0u);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(SceneLights, LitQuadFollowsTheLightingSum) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Light along (0, -1, -1): N.L = cos 45 degrees for a quad facing +z.
    const uint32_t light_colour = 0x4080FF;  // r 255, g 128, b 64
    scene->set_light(0, light_colour, 0, 0, 0, 0, -1, -1, 180, false);
    gl_cache_enable(GLC_COLOR_MATERIAL);
    const float material[3] = {0.8f, 0.6f, 1.0f};
    gl_colour_cache.set(material[0], material[1], material[2], 1.0f);
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glVertex3f(-1, -1, -5);
    glVertex3f(1, -1, -5);
    glVertex3f(1, 1, -5);
    glVertex3f(-1, 1, -5);
    glEnd();
    const uint32_t pixel = read_frame().at(320, 240);
    const float ndotl = std::sqrt(0.5f);
    const float light[3] = {1.0f, 128 / 255.0f, 64 / 255.0f};
    for (int ch = 0; ch < 3; ++ch) {
        // Scene ambient 0.2 x material ambient 0.2, plus the diffuse term.
        const float want = 0.2f * 0.2f + ndotl * light[ch] * material[ch];
        EXPECT_NEAR(int((pixel >> (8 * ch)) & 255), want * 255, 2.0) << "channel " << ch;
    }
}

}  // namespace
