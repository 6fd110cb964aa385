// The render state of a 3D frame on a real Mesa context: what begin_3d leaves
// in GL, the fog and cull tables, the stencil shadow pass resolved by hand-
// marked stencil (only marked pixels darkened, the stencil cleared, nothing
// on a target without stencil), and orientation 1 giving the upright picture
// turned.
#include <gtest/gtest.h>

#include <cmath>

#include "gfx2d/screens.h"
#include "scene3d/rainbows3d.h"
#include "tests/scene3d/scene_fixture.h"

namespace {

class RenderState : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        // Errors left over from setting up are thrown away, so the glGetError() checks report only
        // what the test itself caused.
        if (scene) drain_gl_errors();
    }
    void TearDown() override {
        // A test that stops at a failed assertion may leave a shadow pass open; the flag is
        // cleared so that the base tear-down does not meet it.
        if (scene) scene->pass_flag = 0;
        SceneFixture::TearDown();
    }
    void release_gl_objects() override {
        g->orientation = 0;
        // Tests finish with a screen still in use, so it is left before the framebuffers are
        // destroyed.
        g->end_screen();
        for (ScreenEntry& e : g->screens) fbo_destroy(e);
    }
    static GLint integer(GLenum what) {
        // GL writes as many values as the state has, four for a viewport, so the array has room
        // for them although only the first is returned.
        GLint v[4] = {};
        glGetIntegerv(what, v);
        return v[0];
    }
    static float real(GLenum what) {
        // Sixteen floats are enough for a whole matrix, the largest state read this way.
        GLfloat v[16] = {};
        glGetFloatv(what, v);
        return v[0];
    }
    // A quad over [-1, 1] in x and y at depth z in the current model-view.
    static void quad(float z, float r, float gr, float b) {
        // The colour goes through the cache rather than straight to GL, so the cache keeps
        // matching the real state. The corners run counter-clockwise seen from +z.
        gl_colour_cache.set(r, gr, b, 1.0f);
        glBegin(GL_QUADS);
        glNormal3f(0, 0, 1);
        glVertex3f(-1, -1, z);
        glVertex3f(1, -1, z);
        glVertex3f(1, 1, z);
        glVertex3f(-1, 1, z);
        glEnd();
    }
};

TEST_F(RenderState, BeginLeavesTheFixedState) {
    // Cleared first, so that the 1 checked below can only come from begin_3d().
    g->depth_clear_pending = 0;
    scene->begin_3d(1.0f, 500.0f, 60.0f);
    EXPECT_EQ(g->depth_clear_pending, 1);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(integer(GL_FRONT_FACE), GL_CCW);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(integer(GL_DEPTH_FUNC), GL_LESS);
    for (GLenum off : {GL_LIGHTING, GL_FOG, GL_STENCIL_TEST, GL_NORMALIZE, GL_LINE_SMOOTH, GL_POINT_SMOOTH})
        EXPECT_FALSE(glIsEnabled(off)) << off;
    EXPECT_TRUE(glIsEnabled(GL_DITHER));
    EXPECT_EQ(integer(GL_SHADE_MODEL), GL_SMOOTH);
    EXPECT_EQ(integer(GL_COLOR_MATERIAL_PARAMETER), GL_DIFFUSE);
    EXPECT_EQ(integer(GL_MATRIX_MODE), GL_MODELVIEW);
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 640);
    EXPECT_EQ(vp[3], 480);
    GLfloat p[16], mv[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    // The matrices are column-major arrays of 16, and i % 5 == 0 picks the diagonal 0, 5, 10, 15,
    // so the model-view must be the identity.
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(p[i], scene->projection_matrix[i]) << i;
        EXPECT_FLOAT_EQ(mv[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    }
    // The perspective's half height is near x T(fov / 2).
    EXPECT_NEAR(1.0f / scene->projection_matrix[5], tangent_polynomial(60.0f * SCENE_PI / 360.0f), 1e-6f);
    EXPECT_EQ(scene->transforms.level_index, 0);
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(RenderState, ViewConeTangentAndOrthographicHeight) {
    struct Case {
        float fov, tangent;
    };
    // A field of view of 40 gives a cone tangent of 1, that is 45 degrees, while 85 and the
    // orthographic -60 both give the tangent of 89 degrees.
    const Case cases[] = {{85, std::tan(SCENE_ANGLE_89)}, {40, 1.0f}, {-60, std::tan(SCENE_ANGLE_89)}};
    for (const Case& c : cases) {
        scene->begin_3d(2.0f, 100.0f, c.fov);
        // The tolerance grows with the tangent, since near 89 degrees it is about 57 and a fixed
        // 1e-5 would be too tight for floats.
        EXPECT_NEAR(scene->view_cone_tangent, c.tangent, 1e-5f * c.tangent) << c.fov;
    }
    // fov -60: orthographic, half height 100 x near x T(pi / 6).
    EXPECT_EQ(scene->projection_matrix[11], 0.0f);
    // The last case is still in force here, with near 2, so the half height is 200 x T(pi / 6),
    // about 115.
    EXPECT_NEAR(1.0f / scene->projection_matrix[5], 100.0f * 2.0f * tangent_polynomial(SCENE_PI / 6), 1e-3f);
}

TEST_F(RenderState, FogTable) {
    // Near 3 and far 700 come back as the fog range in the first row, where both distances are
    // given as 0.
    scene->begin_3d(3.0f, 700.0f, 60.0f);
    struct Case {
        uint32_t colour;
        int mode;
        float a, b;
        bool on;
        GLint fog_mode;
        float start, end;
    };
    // The rows build on each other and must stay in this order. A linear row sets start and end,
    // the exponential row sets only the density and leaves 0 and 10 standing, and colour
    // 0xFFFFFFFF switches fog off without touching anything else.
    const Case cases[] = {
        {0x336699, 0, 0, 0, true, GL_LINEAR, 3, 700},
        {0x336699, 0, 0, 10, true, GL_LINEAR, 0, 10},
        {0x336699, 1, 0.25f, 0, true, GL_EXP, 0, 10},
        {0xFFFFFFFF, 0, 5, 6, false, GL_EXP, 0, 10},
        {0xFFFFFFFF, 1, 5, 6, false, GL_EXP, 0, 10},
    };
    for (const Case& c : cases) {
        scene->set_fog(c.colour, c.mode, c.a, c.b);
        EXPECT_EQ(bool(glIsEnabled(GL_FOG)), c.on);
        EXPECT_EQ(integer(GL_FOG_MODE), c.fog_mode);
        EXPECT_FLOAT_EQ(real(GL_FOG_START), c.start);
        EXPECT_FLOAT_EQ(real(GL_FOG_END), c.end);
    }
    // The density of the third row is still there, so the 5 passed with the switched-off rows was
    // ignored.
    EXPECT_FLOAT_EQ(real(GL_FOG_DENSITY), 0.25f);
    GLfloat colour[4];
    glGetFloatv(GL_FOG_COLOR, colour);
    // Red is the low byte, so 0x336699 gives red 0x99 and blue 0x33.
    EXPECT_NEAR(colour[0], 0x99 / 255.0f, 1e-6f);
    EXPECT_NEAR(colour[2], 0x33 / 255.0f, 1e-6f);
    EXPECT_EQ(colour[3], 0.0f);
}

TEST_F(RenderState, CullTable) {
    scene->begin_3d(1.0f, 100.0f, 60.0f);
    struct Case {
        int mode;
        bool culling;
        GLint front;
    };
    // Order matters here as well. Mode 0 only switches culling off and keeps the last front face,
    // so it appears once with GL_CW and once with GL_CCW. Mode 2 follows -1 and finds culling on;
    // -7 follows 0 and finds it off; both leave GL as it was.
    const Case cases[] = {{1, true, GL_CW}, {0, false, GL_CW}, {-1, true, GL_CCW}, {2, true, GL_CCW}, {0, false, GL_CCW},
                          {-7, false, GL_CCW}};
    for (const Case& c : cases) {
        scene->set_cull_mode(c.mode);
        EXPECT_EQ(scene->cull_mode, c.mode);
        EXPECT_EQ(bool(glIsEnabled(GL_CULL_FACE)), c.culling) << c.mode;
        EXPECT_EQ(integer(GL_FRONT_FACE), c.front) << c.mode;
    }
    // Mode 2 is kept through a shadow pass and still changes nothing: the
    // culling the pass's end switches on stays.
    scene->set_cull_mode(2);
    // Argument 1 opens the shadow pass and 0 ends it. Culling is off before this, so finding it on
    // afterwards is the work of the pass's end.
    scene->leave_3d_mode(1);
    scene->leave_3d_mode(0);
    EXPECT_EQ(scene->cull_mode, 2);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    scene->set_depth_test(false);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    scene->set_depth_test(true);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

// Marks the stencil of the window rectangle (x, y, w, h), y from the top.
void mark_stencil(int x, int y, int w, int h) {
    // glClear obeys the scissor rectangle, so the clear writes 1 inside it and leaves the rest of
    // the stencil alone.
    glEnable(GL_SCISSOR_TEST);
    // GL counts rows from the bottom: y 50 with height 30 starts at 480 - 50 - 30 = 400.
    glScissor(x, 480 - y - h, w, h);
    glClearStencil(1);
    glClear(GL_STENCIL_BUFFER_BIT);
    // The clear value goes back to 0, or a later stencil clear would mark the whole window.
    glClearStencil(0);
    glDisable(GL_SCISSOR_TEST);
}

TEST_F(RenderState, ShadowPassDarkensOnlyMarkedPixels) {
    // Without stencil bits in the window the marks below would be lost and the test would prove
    // nothing.
    ASSERT_GT(integer(GL_STENCIL_BITS), 0);
    glClearStencil(0);
    glClearColor(0.2f, 0.6f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    scene->begin_3d(1.0f, 100.0f, 60.0f);
    scene->shadow_colour = 0x000040;  // dark red: (64, 0, 0)
    // Light number -3 opens the shadow pass instead of setting a light: colour writes go off, and
    // what is drawn inverts the stencil.
    scene->set_light(-3, scene->shadow_colour, 0, 10, 0, 0, 0, 0, 1, false);
    EXPECT_EQ(scene->pass_flag, 1);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_FALSE(mask[0]);
    EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_EQ(integer(GL_STENCIL_PASS_DEPTH_PASS), GL_INVERT);
    // Opening it again changes nothing.
    scene->set_light(-3, scene->shadow_colour, 0, 10, 0, 0, 0, 0, 1, false);
    mark_stencil(100, 50, 40, 30);
    // The colour mask stops writing but not reading, so the picture can be taken while the pass is
    // still open.
    const Picture before = read_frame();
    scene->leave_3d_mode(0);
    const Picture after = read_frame();
    int marked = 0;
    // Each third pixel in both directions is enough: 13 columns by 10 rows fall inside the marked
    // rectangle, 130 samples, which is above the 100 asked for below.
    for (int y = 0; y < 480; y += 3)
        for (int x = 0; x < 640; x += 3) {
            const bool in = x >= 100 && x < 140 && y >= 50 && y < 80;
            const uint32_t b = before.at(x, y), a = after.at(x, y);
            if (!in) {
                ASSERT_EQ(a, b) << x << "," << y;
                continue;
            }
            ++marked;
            for (int ch = 0; ch < 3; ++ch) {
                const int scene_c = (b >> (8 * ch)) & 255, shadow_c = (0x000040u >> (8 * ch)) & 255;
                // A marked pixel ends halfway between scene and shadow colour: the red of 51 and
                // the shadow's 64 give 57.5. The tolerance of about one step allows for rounding.
                EXPECT_NEAR(int((a >> (8 * ch)) & 255), (scene_c + shadow_c) / 2.0, 1.01) << x << "," << y;
            }
        }
    EXPECT_GT(marked, 100);
    // The stencil is cleared and a second resolve adds nothing.
    std::vector<uint8_t> stencil(640 * 480, 9);
    // The buffer was filled with 9, so the zeros counted next must have been read from GL.
    glReadPixels(0, 0, 640, 480, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
    EXPECT_EQ(std::count(stencil.begin(), stencil.end(), 0), 640 * 480);
    // First an end with no pass open, then a pass opened and ended with nothing marked; neither
    // may change the picture.
    scene->leave_3d_mode(0);
    scene->leave_3d_mode(1);
    scene->leave_3d_mode(0);
    EXPECT_EQ(read_frame(), after);
    // The state after the pass: the stored cull mode (0: off), blending off,
    // white at full alpha.
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_TRUE(gl_colour_cache.equals(1, 1, 1, 1));
    EXPECT_EQ(g->alpha, 1.0f);
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(RenderState, ShadowPassOnATargetWithoutStencilDrawsNothing) {
    if (!fbo_is_supported()) GTEST_SKIP() << "no framebuffer objects";
    ASSERT_TRUE(g->create_screen(0, 5, 128, 128));
    made_sprites.push_back(5);
    // Screens get a stencil buffer where the driver packs it with depth; a
    // framebuffer made without depth has none.
    ScreenEntry& entry = g->screens[0];
    ASSERT_TRUE(fbo_create(entry, entry.width, entry.height, g->sprites[5].texture, false));
    entry.sprite = 5;
    g->use_screen(0);
    // A driver that gave this framebuffer a stencil after all would make the check below
    // meaningless.
    ASSERT_EQ(integer(GL_STENCIL_BITS), 0);
    // The fill must not be black, because blending towards the black shadow colour would then not
    // be visible.
    g->fill_rect(0, 0, 128, 128, 0x00C080);
    scene->begin_3d(1.0f, 100.0f, 60.0f);
    scene->shadow_colour = 0;
    const Picture before = read_frame(128, 128, true, 128);
    scene->leave_3d_mode(1);
    scene->leave_3d_mode(0);
    EXPECT_EQ(read_frame(128, 128, true, 128), before);
}

TEST_F(RenderState, OnAScreenTheViewportCountsFromTheScreensTop) {
    if (!fbo_is_supported()) GTEST_SKIP() << "no framebuffer objects";
    ASSERT_TRUE(g->create_screen(0, 5, 200, 100));
    made_sprites.push_back(5);
    g->use_screen(0);
    g->orientation = 1;  // screens are never turned
    g->set_viewport(10, 20, 80, 40);
    scene->begin_3d(1.0f, 100.0f, 60.0f);
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], 10);
    // The flip uses the screen's own height of 100, not the window's 480, and gives 40.
    EXPECT_EQ(vp[1], 100 - 40 - 20);
    EXPECT_EQ(vp[2], 80);
    EXPECT_EQ(vp[3], 40);
    GLfloat p[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    // The projection reaches GL unchanged, so orientation 1 has added no turn to it.
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(p[i], scene->projection_matrix[i]) << i;
    // Aspect 80 / 40.
    EXPECT_NEAR(scene->projection_matrix[5] / scene->projection_matrix[0], 2.0f, 1e-5f);
}

TEST_F(RenderState, OrientationOneTurnsTheUprightPicture) {
    // An off-centre red quad over a blue one, in a 200 x 100 game viewport.
    auto draw = [&] {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        g->set_viewport(0, 0, 200, 100);
        scene->begin_3d(1.0f, 100.0f, 50.0f);
        // Blue is drawn before the matrix moves. Red then covers x 1 to 2 and y 0 to 1 and lies
        // nearer, so a missing or mirrored turn puts it in the wrong place.
        quad(-10, 0, 0, 1);
        glTranslatef(1.5f, 0.5f, 0.0f);
        glScalef(0.5f, 0.5f, 1.0f);
        quad(-9, 1, 0, 0);
        return read_frame();
    };
    const Picture upright = draw();
    g->orientation = 1;
    // begin_3d() resets the model-view, so the translation and scale of the first drawing do not
    // add up with those of the second.
    const Picture turned = draw();
    int same = 0, total = 0, red = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            int wx, wy;
            // Each pixel of the upright picture is looked up in the turned one at the window
            // position orient_point() gives for it.
            g->orient_point(x, y, wx, wy);
            ++total;
            same += turned.rgb(wx, wy) == upright.rgb(x, y);
            red += upright.rgb(x, y) == (RED | 0xFF000000u);
        }
    // Two blank pictures would match as well, so enough red has to be seen first.
    EXPECT_GT(red, 100);
    // One pixel in a hundred may differ, 200 of the 20000, since edges can be rasterised
    // differently once turned.
    EXPECT_GE(same, total * 99 / 100);
}

}  // namespace
