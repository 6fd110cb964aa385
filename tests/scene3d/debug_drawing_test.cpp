// Debug markers: the wire sphere's and the box's vertices from their
// generators, and on Mesa the x arrow's red tip at (21, 2, 3) whatever the
// transform stack holds, the GL state each routine leaves behind, and a point
// whose size is not a number drawn at 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "scene3d/debug_shapes.h"
#include "scene3d/rainbows3d.h"
#include "tests/scene3d/scene_fixture.h"

namespace {

// Each loop is a triangle: 80 loops of 3 vertices give 240 vertices, 720 floats. The off-origin
// centre makes a generator that drops or misplaces the centre fail the radius check.
TEST(DebugShapes, WireSphereHas80LoopsOnTheSphere) {
    const float centre[3] = {1, -2, 3};
    const std::vector<float> v = wire_sphere_loops(centre, 2.5f);
    ASSERT_EQ(v.size(), 240u * 3);
    std::set<std::tuple<int, int, int>> distinct;
    for (size_t i = 0; i < v.size(); i += 3) {
        const float dx = v[i] - 1, dy = v[i + 1] + 2, dz = v[i + 2] - 3;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 2.5f, 1e-5f);
        // Corners shared by neighbouring loops may differ in their last bits, so positions are
        // rounded to steps of 0.0001 before the set compares them.
        distinct.insert({int(std::lround(v[i] * 1e4)), int(std::lround(v[i + 1] * 1e4)), int(std::lround(v[i + 2] * 1e4))});
    }
    // An icosahedron split once has 12 corners and 30 edge midpoints.
    EXPECT_EQ(distinct.size(), 42u);
}

// Half axes of lengths 1, 2 and 3 give each coordinate its own magnitude, so a swapped axis shows.
// Twelve edges of two ends with three floats make 72.
TEST(DebugShapes, BoxHasTwelveDistinctEdges) {
    const float centre[3] = {0, 0, 0}, a[3] = {1, 0, 0}, b[3] = {0, 2, 0}, c[3] = {0, 0, 3};
    const std::vector<float> v = wire_box_edges(centre, a, b, c);
    ASSERT_EQ(v.size(), 72u);
    std::set<std::vector<float>> edges;
    for (size_t i = 0; i < v.size(); i += 6) {
        std::vector<float> p(v.begin() + i, v.begin() + i + 3), q(v.begin() + i + 3, v.begin() + i + 6);
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(std::fabs(p[k]), k + 1.0f);
            EXPECT_EQ(std::fabs(q[k]), k + 1.0f);
        }
        int differing = 0;
        for (int k = 0; k < 3; ++k) differing += p[k] != q[k];
        // An edge runs along one axis, so its ends differ in one sign; a face diagonal would
        // differ in two and a space diagonal in three.
        EXPECT_EQ(differing, 1);
        // The ends are put in order first, so that an edge listed again from its other end falls
        // on the same set entry and lowers the count below 12.
        if (q < p) std::swap(p, q);
        p.insert(p.end(), q.begin(), q.end());
        edges.insert(p);
    }
    EXPECT_EQ(edges.size(), 12u);
}

class DebugDrawing : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        if (!scene) return;
        scene->begin_3d(1.0f, 1000.0f, 60.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Errors left over from the setup are emptied here, so the tests' glGetError checks speak
        // for the drawing calls alone.
        drain_gl_errors();
    }
    void TearDown() override {
        if (scene)
            for (int i = 0; i < 8; ++i) glDisable(GL_LIGHT0 + i);
        SceneFixture::TearDown();
    }
    // Window pixel of a world point through the scene's camera.
    void window_of(float x, float y, float z, int& wx, int& wy) {
        float w[3];
        const int32_t vp[4] = {0, 0, 640, 480};
        // A failed assertion leaves this helper but not the test that called it, which goes on
        // with the pixel it passed in, here 0, 0.
        ASSERT_EQ(project_point(x, y, z, w, vp, scene->projection_matrix, scene->view_matrix), 1);
        wx = int(w[0]);
        wy = int(w[1]);
    }
};

TEST_F(DebugDrawing, AxisTipIgnoresTheTransformStack) {
    // The camera looks straight at the tip, so the tip belongs in the middle of the window. The
    // move and rotation that follow would carry it away if the axes were drawn under the level
    // matrix.
    scene->set_camera(21, 2, 40, 21, 2, 3);
    scene->transforms.move(50, -30, 10);
    scene->transforms.rotate(33, 1, 1, 0);
    scene->mult_level_matrix();
    scene->draw_axes(1, 2, 3);
    int wx = 0, wy = 0;
    window_of(21, 2, 3, wx, wy);
    const Picture p = read_frame();
    bool red = false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const uint32_t c = p.at(wx + dx, wy + dy);
            // Red is the low byte. The loose bounds accept a darkened red, and the 3 x 3 search
            // covers the truncation in window_of.
            red = red || ((c & 255) > 100 && ((c >> 8) & 255) < 40 && ((c >> 16) & 255) < 40);
        }
    EXPECT_TRUE(red) << wx << "," << wy;
    // The matrix the program had is back.
    GLfloat mv[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    const float* level = scene->transforms.matrix();
    float want[16];
    // View times level is what mult_level_matrix left in GL, so draw_axes has to put back both
    // parts and not the view alone.
    mat4_multiply(scene->view_matrix, level, want);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(mv[i], want[i], 1e-4f);
}

TEST_F(DebugDrawing, EachRoutineLeavesGlAtRest) {
    const float p[3] = {0, 0, -20}, q[3] = {5, 5, -20}, a[3] = {1, 0, 0}, b[3] = {0, 1, 0}, c[3] = {0, 0, 1};
    struct Case {
        const char* what;
        std::function<void()> draw;
    };
    const Case cases[] = {
        {"axes", [&] { scene->draw_axes(0, 0, -20); }},
        {"point", [&] { scene->draw_point_3d(p, 0x00FF00, 9); }},
        {"line", [&] { scene->draw_line_3d(p, q, 0xFF00FF, 4.5f); }},
        {"sphere", [&] { scene->draw_wire_sphere(p, 3, 0x0000FF, 5); }},
        {"box", [&] { scene->draw_wire_box(p, a, b, c, 0x00FF00, 5); }},
    };
    for (bool lit : {true, false}) {
        for (const Case& cs : cases) {
            SCOPED_TRACE(testing::Message() << cs.what << (lit ? " lit" : " unlit"));
            if (lit) {
                scene->set_light(0, 0xFFFFFF, 0, 0, 0, 0, 0, 0, 180, false);
            } else {
                // With no light in the mask, a routine that switched lighting off or on by itself
                // would show up in the GL_LIGHTING check below; in the lit pass lighting has to be
                // back on after the draw.
                scene->light_mask = 0;
                gl_cache_enable(GLC_LIGHTING);  // left alone without lights
            }
            // An alpha other than 1 tells a reset to white at the current alpha from a reset to
            // opaque white.
            g->alpha = 0.75f;
            cs.draw();
            GLfloat width = 0, size = 0, colour[4];
            glGetFloatv(GL_LINE_WIDTH, &width);
            glGetFloatv(GL_POINT_SIZE, &size);
            glGetFloatv(GL_CURRENT_COLOR, colour);
            EXPECT_EQ(width, 1.0f);
            EXPECT_EQ(size, 1.0f);
            EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
            EXPECT_FALSE(glIsEnabled(GL_POINT_SMOOTH));
            EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
            EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
            // The cached colour and the one GL holds are checked separately, since resetting one
            // without the other would leave them disagreeing.
            EXPECT_TRUE(gl_colour_cache.equals(1, 1, 1, 0.75f));
            EXPECT_EQ(colour[0], 1.0f);
            EXPECT_EQ(colour[3], 0.75f);
            EXPECT_EQ(glGetError(), GL_NO_ERROR);
        }
    }
}

TEST_F(DebugDrawing, ASizeThatIsNotANumberDrawsAtOne) {
    const float p[3] = {0, 0, -20};
    // Ordered comparisons with NaN are false, so a plain range check can let it through to GL.
    scene->draw_point_3d(p, 0xFFFFFF, std::nanf(""));
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
    int wx = 0, wy = 0;
    window_of(0, 0, -20, wx, wy);
    const Picture pic = read_frame();
    int lit = 0;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) lit += (pic.at(wx + dx, wy + dy) & 0xFFFFFF) != 0;
    EXPECT_GE(lit, 1);
    // A point one pixel across that lies over pixel borders touches at most a 2 x 2 block, while a
    // larger point would light more of the 7 x 7 area searched.
    EXPECT_LE(lit, 4);
}

}  // namespace
