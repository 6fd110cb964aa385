// Mesh drawing on Mesa, read back: a coloured model at frame 0 from a static
// buffer made once and made anew after a scale; the range-flag table by
// which frame shows; culling; the texture units of plain, bump and cel
// drawing; a cel pixel equal to its ramp colour and the black outline of a
// cel sphere; a DOT3 pixel at N.L = 1 equal to the colour map; the colour
// cache after a colour-array draw; and a stencil shadow on a floor matching
// the shadow square computed on the CPU, darkened once the pass resolves.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

#include "gfx2d/gl_context.h"
#include "gfx2d/screens.h"
#include "scene3d/mesh_reshape.h"
#include "scene3d/rainbows3d.h"
#include "tests/scene3d/scene_fixture.h"
#include "tests/support/model_test_support.h"

namespace {

MeshVertex corner(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v) {
    MeshVertex m = vtx(x, y, z, colour, u, v);
    m.nx = nx, m.ny = ny, m.nz = nz;
    m.tangent[0] = 1;
    m.bitangent[1] = 1;
    return m;
}

// Two triangles over [x0, x1] x [y0, y1] at depth z, clockwise seen from +z
// (the front side under cull mode 1), normal +z.
void add_quad(std::vector<MeshVertex>& v, float x0, float y0, float x1, float y1, float z, uint32_t colour) {
    v.push_back(corner(x0, y0, z, 0, 0, 1, colour, 0, 0));
    v.push_back(corner(x0, y1, z, 0, 0, 1, colour, 0, 1));
    v.push_back(corner(x1, y1, z, 0, 0, 1, colour, 1, 1));
    v.push_back(corner(x0, y0, z, 0, 0, 1, colour, 0, 0));
    v.push_back(corner(x1, y1, z, 0, 0, 1, colour, 1, 1));
    v.push_back(corner(x1, y0, z, 0, 0, 1, colour, 1, 0));
}

// A horizontal square at height y facing up, clockwise seen from above.
void add_level_square(std::vector<MeshVertex>& v, float half, float y, uint32_t colour) {
    const float a = -half, b = half;
    v.push_back(corner(a, y, a, 0, 1, 0, colour, 0, 0));
    v.push_back(corner(b, y, a, 0, 1, 0, colour, 1, 0));
    v.push_back(corner(b, y, b, 0, 1, 0, colour, 1, 1));
    v.push_back(corner(a, y, a, 0, 1, 0, colour, 0, 0));
    v.push_back(corner(b, y, b, 0, 1, 0, colour, 1, 1));
    v.push_back(corner(a, y, b, 0, 1, 0, colour, 0, 1));
}

// A sphere of triangles, each turned so its front (clockwise) side faces out.
std::vector<MeshVertex> sphere(float r, uint32_t colour) {
    std::vector<MeshVertex> v;
    const int rings = 16, segments = 24;
    auto at = [&](int i, int j) {
        const float th = SCENE_PI * float(i) / rings, ph = 2 * SCENE_PI * float(j) / segments;
        const float n[3] = {std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)};
        return corner(r * n[0], r * n[1], r * n[2], n[0], n[1], n[2], colour, 0, 0);
    };
    auto tri = [&](MeshVertex p0, MeshVertex p1, MeshVertex p2) {
        const float a[3] = {p0.x - p1.x, p0.y - p1.y, p0.z - p1.z}, b[3] = {p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
        const float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        const float c[3] = {p0.x + p1.x + p2.x, p0.y + p1.y + p2.y, p0.z + p1.z + p2.z};
        if (n[0] * c[0] + n[1] * c[1] + n[2] * c[2] < 0) std::swap(p1, p2);
        v.push_back(p0), v.push_back(p1), v.push_back(p2);
    };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            if (i > 0) tri(at(i, j), at(i, j + 1), at(i + 1, j));
            if (i + 1 < rings) tri(at(i, j + 1), at(i + 1, j + 1), at(i + 1, j));
        }
    return v;
}

class MeshDrawing : public SceneFixture {
protected:
    std::vector<GLuint> textures;

    void SetUp() override {
        SceneFixture::SetUp();
        if (!scene) return;
        g->alpha = 1.0f;
        scene->begin_3d(1.0f, 100.0f, 60.0f);
        scene->set_camera(0, 0, 5, 0, 0, 0);
        gl_cache_disable(GLC_BLEND);
        drain_gl_errors();
    }
    void TearDown() override {
        if (scene) scene->leave_3d_mode(0);
        SceneFixture::TearDown();
    }
    void release_gl_objects() override {
        if (!textures.empty()) glDeleteTextures(GLsizei(textures.size()), textures.data());
        g->bind_sprite_texture(-1, -1, false, nullptr);
    }

    // Object `object` made of the given frames (separate triangles each).
    MeshObjectX& put(int object, const std::vector<std::vector<MeshVertex>>& frames) {
        MeshObjectX& mesh = single_mesh_object(scene, object);
        for (const auto& f : frames) {
            MeshFrame frame;
            for (const MeshVertex& x : f) vertex_list_append(&frame.source, x);
            growlist_append(&mesh.frames, std::move(frame));
        }
        mesh.normals_ready = mesh.tangents_ready = 1;
        finish_mesh(&mesh);
        return mesh;
    }

    // Window pixel of a world point (y down from the top).
    void pixel_of(float x, float y, float z, int& px, int& py) {
        float out[3] = {};
        project_point(x, y, z, out, g->viewport, scene->projection_matrix, scene->view_matrix);
        px = int(std::lround(out[0]));
        py = int(std::lround(out[1]));
    }
    uint32_t pixel_at(float x, float y, float z) {
        int px, py;
        pixel_of(x, y, z, px, py);
        return read_frame().rgb(px, py);
    }

    GLuint texture_of(int w, int h, const std::function<uint32_t(int, int)>& colour) {
        std::vector<uint32_t> texels(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) texels[size_t(y) * w + x] = colour(x, y);
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        textures.push_back(t);
        return t;
    }

    void check_floor_shadow(int w, int h, bool on_screen);

    // Draws the object seen from 5 along n (unit or not) through the origin
    // under a white light along -n, on blue: how many pixels take the
    // commonest colour other than the background, and how many another.
    std::pair<int, int> lit_face_on(int object, const float n[3]) {
        const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClearColor(0, 0, 0, 1);
        scene->set_camera(5 * n[0] / len, 5 * n[1] / len, 5 * n[2] / len, 0, 0, 0);
        scene->set_cull_mode(0);
        scene->set_light(-2, 0, 0, 0, 0, 0, 0, 0, 0, false);
        scene->set_light(0, 0xFFFFFF, 0, 0, 0, -n[0], -n[1], -n[2], 180, false);
        scene->draw_object(object, 0, 0, 0, false);
        const Picture p = read_frame();
        scene->set_light(0, 0, 0, 0, 0, 0, 0, 0, 0, false);
        std::map<uint32_t, int> colours;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (p.rgb(x, y) != 0xFFFF0000u) ++colours[p.rgb(x, y)];
        int all = 0, most = 0;
        for (const auto& [c, count] : colours) all += count, most = std::max(most, count);
        return {most, all - most};
    }

    static GLint unit_binding(GLenum unit) {
        gl_ext.glActiveTextureARB(unit);
        GLint name = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        gl_ext.glActiveTextureARB(GL_TEXTURE0_ARB);
        return name;
    }
};

TEST_F(MeshDrawing, ColouredModelFromAStaticBufferMadeOnceAndAfterAScale) {
    std::vector<MeshVertex> q;
    add_quad(q, -0.5f, -0.5f, 0.5f, 0.5f, 0, 0x0000FF);  // red
    MeshObjectX& mesh = put(1, {q});
    scene->draw_object(1, 0, 0, 0, false);
    EXPECT_EQ(pixel_at(0, 0, 0), RED);
    EXPECT_EQ(pixel_at(0.8f, 0, 0), BLACK);
    ASSERT_NE(mesh.static_buffer, 0u);
    auto is_buffer = reinterpret_cast<PFNGLISBUFFERARBPROC>(platform_gl_get_proc("glIsBufferARB"));
    ASSERT_NE(is_buffer, nullptr);
    EXPECT_TRUE(is_buffer(mesh.static_buffer));
    const uint32_t first = mesh.static_buffer;
    scene->draw_object(1, 0, 0, 0, false);
    EXPECT_EQ(mesh.static_buffer, first);
    EXPECT_EQ(mesh.stream_buffer, 0u);

    mesh_scale(&mesh, 2, 2, 2);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene->draw_object(1, 0, 0, 0, false);
    EXPECT_NE(mesh.static_buffer, 0u);
    EXPECT_EQ(pixel_at(0.8f, 0, 0), RED);  // the scaled model draws scaled
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(MeshDrawing, RangeFlagPicksTheFrame) {
    // Frame k is a small quad at x = k - 2, so the lit spot names the frame.
    std::vector<std::vector<MeshVertex>> frames(5);
    for (int k = 0; k < 5; ++k) add_quad(frames[k], k - 2.2f, -0.2f, k - 1.8f, 0.2f, 0, 0x00FF00);
    put(2, frames);
    struct Case {
        int a, b;
        float tween;
        bool range;
        int shown;
    };
    const Case cases[] = {{0, 4, 0.5f, true, 2},  {4, 0, 0.25f, true, 3}, {0, 4, 1.75f, true, 3},
                          {0, 4, -0.25f, true, 1}, {9, 9, 0.0f, false, 4}, {-3, -3, 0.0f, false, 0}};
    for (const Case& c : cases) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene->draw_object(2, c.a, c.b, c.tween, c.range);
        const Picture p = read_frame();
        for (int k = 0; k < 5; ++k) {
            int px, py;
            pixel_of(k - 2.0f, 0, 0, px, py);
            EXPECT_EQ(p.rgb(px, py), k == c.shown ? GREEN : BLACK)
                << c.a << " to " << c.b << " at " << c.tween << ", frame " << k;
        }
    }
}

TEST_F(MeshDrawing, FramesShorterThanTheDrawListDrawOnlyWhatTheyHave) {
    std::vector<MeshVertex> whole, half;
    add_quad(whole, -1, -0.5f, 0, 0.5f, 0, 0x0000FF);
    add_quad(whole, 0, -0.5f, 1, 0.5f, 0, 0x0000FF);
    add_quad(half, -1, -0.5f, 0, 0.5f, 0, 0x0000FF);
    MeshObjectX& mesh = put(3, {whole, whole});
    // Frame 1 loses its second quad after compile, as a broken file could leave it.
    mesh.frames[1].triangles.count = 6;
    scene->draw_object(3, 0, 1, 0.5f, false);
    EXPECT_EQ(pixel_at(-0.5f, 0, 0), RED);
    EXPECT_EQ(pixel_at(0.5f, 0, 0), BLACK);
}

TEST_F(MeshDrawing, ObjectsOutsideTheViewAreNotDrawn) {
    std::vector<MeshVertex> q;
    add_quad(q, -0.5f, -0.5f, 0.5f, 0.5f, 0, 0x0000FF);
    MeshObjectX& mesh = put(4, {q});
    scene->transforms.move(0, 0, 20);  // behind the camera
    scene->draw_object(4, 0, 0, 0, false);
    EXPECT_EQ(mesh.static_buffer, 0u);
    EXPECT_EQ(mesh.stream_buffer, 0u);
    EXPECT_EQ(read_frame().rgb(320, 240), BLACK);
}

TEST_F(MeshDrawing, TextureUnitsOfPlainBumpAndCelDrawing) {
    if (!gl_ext.glActiveTextureARB) GTEST_SKIP() << "no multitexture";
    make_quadrant_sprite(10, 8, 8);
    make_quadrant_sprite(11, 8, 8);
    const GLint ta = GLint(g->sprites[10].texture), tb = GLint(g->sprites[11].texture);
    std::vector<MeshVertex> q;
    add_quad(q, -0.5f, -0.5f, 0.5f, 0.5f, 0, 0xFFFFFF);
    MeshObjectX& mesh = put(5, {q});
    mesh.ramp_texture = texture_of(64, 1, [](int, int) { return WHITE; });
    textures.pop_back();  // the mesh owns its ramp
    mesh.ramp_row_height = 1.0f;
    struct Case {
        int effect;  // 0 none, else the effect light number
        GLint unit0, unit1;
    };
    const Case cases[] = {{0, ta, tb}, {-1, tb, ta}, {-2, ta, GLint(mesh.ramp_texture)}};
    for (const Case& c : cases) {
        scene->set_light(c.effect ? c.effect : -1, 0, 0, 0, 100, 0, 0, 0, c.effect ? 1.0f : 0.0f, false);
        // The pair as the draw commands bind it: b on unit 0, a on unit 1.
        g->bind_sprite_texture(10, 11, false, nullptr);
        scene->draw_object(5, 0, 0, 0, false);
        EXPECT_EQ(unit_binding(GL_TEXTURE0_ARB), c.unit0) << c.effect;
        EXPECT_EQ(unit_binding(GL_TEXTURE1_ARB), c.unit1) << c.effect;
    }
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(MeshDrawing, CelPixelTakesItsRampColourAndASphereGetsABlackOutline) {
    if (!gl_ext.glActiveTextureARB) GTEST_SKIP() << "no multitexture";
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    MeshObjectX& mesh = put(6, {sphere(1.0f, 0xFFFFFF)});
    // Columns: dark below the middle, a bright band at the top.
    mesh.ramp_texture = texture_of(64, 1, [](int x, int) { return x >= 56 ? rgba(250, 200, 20) : rgba(60, 30, 10); });
    textures.pop_back();  // the mesh owns its ramp
    mesh.ramp_row_height = 1.0f;
    scene->set_cull_mode(1);
    scene->set_light(-2, 0, 0, 0, 1000, 0, 0, 0, 1.0f, false);
    g->bind_sprite_texture(-1, -1, false, nullptr);
    scene->draw_object(6, 0, 0, 0, false);
    const Picture p = read_frame();
    EXPECT_EQ(p.rgb(320, 240), rgba(250, 200, 20));  // N.L = 1 takes the top column
    int cx, cy, ex, ey;
    pixel_of(0, 0, 0, cx, cy);
    pixel_of(1, 0, 0, ex, ey);
    // The silhouette of a unit sphere seen from 5 lies a little beyond its
    // equator's projection; the outline is a few pixels beyond that.
    const int edge = cx + int(std::lround((ex - cx) * 5.0 / std::sqrt(24.0)));
    EXPECT_EQ(p.rgb(edge + 1, cy), BLACK);
    EXPECT_EQ(p.rgb(edge + 8, cy), BLUE);
    EXPECT_EQ(p.rgb(cx, cy + (edge - cx) + 1), BLACK);
    EXPECT_EQ(scene->cull_mode, 1);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    glClearColor(0, 0, 0, 1);
}

TEST_F(MeshDrawing, Dot3AtFullLightShowsTheColourMap) {
    if (!gl_ext.glActiveTextureARB) GTEST_SKIP() << "no multitexture";
    make_sprite(12, make_picture(8, 8, [](int, int) { return rgba(200, 100, 50); }));  // colour map
    make_sprite(13, make_picture(8, 8, [](int, int) { return rgba(128, 128, 255); }));  // flat normal map
    std::vector<MeshVertex> q;
    add_quad(q, -0.5f, -0.5f, 0.5f, 0.5f, 0, 0xFFFFFF);
    for (MeshVertex& x : q) x.u = x.v = 0.2f;  // inside the picture, away from the texture's padding
    put(7, {q});
    scene->set_light(-1, 0, 0, 0, 1000, 0, 0, 0, 1.0f, false);
    g->bind_sprite_texture(12, 13, false, nullptr);
    scene->draw_object(7, 0, 0, 0, false);
    // The DOT3 sum of (0.5, 0.5, 1) and a texel of 128/255 lands within a
    // step of full white.
    const uint32_t c = read_frame().rgb(320, 240);
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(int((c >> (8 * k)) & 255), int((rgba(200, 100, 50) >> (8 * k)) & 255), 2) << std::hex << c;
}

TEST_F(MeshDrawing, ColourCacheIsForgottenAfterAColourArrayDraw) {
    std::vector<MeshVertex> q;
    add_quad(q, -0.5f, -0.5f, 0.5f, 0.5f, 0, 0x0000FF);
    MeshObjectX& mesh = put(8, {q});
    ASSERT_EQ(mesh.has_real_colours, 1);
    scene->draw_object(8, 0, 0, 0, false);
    GLfloat c[4];
    glGetFloatv(GL_CURRENT_COLOR, c);
    EXPECT_EQ(c[0], 1.0f);
    EXPECT_EQ(c[1], 1.0f);
    EXPECT_EQ(c[2], 1.0f);
    EXPECT_TRUE(gl_colour_cache.equals(1, 1, 1, 1));
}

// Draws a floor and the volume of a square above it on the current target
// of w x h (a screen when on_screen), checks the stencil against the shadow
// square computed here, then resolves the pass and checks the darkening.
void MeshDrawing::check_floor_shadow(int w, int h, bool on_screen) {
    scene->begin_3d(1.0f, 100.0f, 60.0f);
    gl_cache_disable(GLC_BLEND);
    scene->set_camera(0, 4, 6, 0, -1, 0);
    std::vector<MeshVertex> floor, caster;
    add_level_square(floor, 6, -1, 0xC0C0C0);
    add_level_square(caster, 0.5f, 0, 0xFFFFFF);
    put(20, {floor});
    put(21, {caster});
    scene->set_cull_mode(1);
    scene->draw_object(20, 0, 0, 0, false);
    const Picture lit = read_frame(w, h, on_screen, h);

    // The light straight above at 4: the square at 0 throws a square 1.25
    // times its size on the floor at -1.
    scene->set_light(-3, 0x000000, 0, 4, 0, 0, 0, 0, 1.0f, false);
    scene->draw_object(21, 0, 0, 0, false);
    std::vector<uint8_t> stencil(size_t(w) * h);
    glReadPixels(0, 0, w, h, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
    auto marked = [&](int px, int py) { return stencil[size_t(h - 1 - py) * w + px] != 0; };
    const float half = 0.625f, margin = 0.06f;
    int inside = 0;
    for (float x = -1.2f; x <= 1.2f; x += 0.05f)
        for (float z = -1.2f; z <= 1.2f; z += 0.05f) {
            const float m = std::fmax(std::fabs(x), std::fabs(z));
            if (std::fabs(m - half) < margin) continue;  // edge pixels aside
            int px, py;
            pixel_of(x, -1, z, px, py);
            ASSERT_TRUE(px >= 0 && px < w && py >= 0 && py < h);
            EXPECT_EQ(marked(px, py), m < half) << x << " " << z;
            inside += m < half;
        }
    EXPECT_GT(inside, 100);

    scene->leave_3d_mode(0);
    const Picture shaded = read_frame(w, h, on_screen, h);
    int px, py, qx, qy;
    pixel_of(0, -1, 0, px, py);
    pixel_of(1.0f, -1, 0, qx, qy);
    EXPECT_LT(shaded.rgb(px, py) & 0xFF, (lit.rgb(px, py) & 0xFF) - 40);
    EXPECT_EQ(shaded.rgb(qx, qy), lit.rgb(qx, qy));
}

TEST_F(MeshDrawing, StencilShadowOnAFloorMatchesTheShadowSquare) { check_floor_shadow(640, 480, false); }

TEST_F(MeshDrawing, StencilShadowInAScreen) {
    if (!fbo_is_supported()) GTEST_SKIP() << "no framebuffer objects";
    ASSERT_TRUE(g->create_screen(0, 5, 256, 256));
    made_sprites.push_back(5);
    g->use_screen(0);
    GLint bits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &bits);
    if (bits == 0) {
        g->end_screen();
        fbo_destroy(g->screens[0]);
        GTEST_SKIP() << "screens carry no stencil buffer here";
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    check_floor_shadow(256, 256, true);
    g->end_screen();
    fbo_destroy(g->screens[0]);
}

TEST_F(MeshDrawing, ACasterOutsideTheViewStillMarksItsShadow) {
    scene->set_camera(0, 4, 6, 0, -1, 0);
    std::vector<MeshVertex> floor, caster;
    add_level_square(floor, 6, -1, 0xC0C0C0);
    add_level_square(caster, 0.5f, 0, 0xFFFFFF);
    put(20, {floor});
    MeshObjectX& mesh = put(21, {caster});
    scene->set_cull_mode(1);
    scene->draw_object(20, 0, 0, 0, false);
    scene->transforms.move(0, 6, 0);
    ASSERT_FALSE(scene->sphere_in_frustum(0, 6, 0, mesh.frames[0].radius));
    scene->draw_object(21, 0, 0, 0, false);  // effect light off: culled
    EXPECT_EQ(mesh.static_buffer, 0u);
    scene->set_light(-3, 0x000000, 0, 8, 0, 0, 0, 0, 1.0f, false);
    scene->draw_object(21, 0, 0, 0, false);
    int px, py;
    pixel_of(0, -1, 0, px, py);
    uint8_t s = 0;
    glReadPixels(px, 479 - py, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &s);
    EXPECT_NE(s, 0);
}

TEST_F(MeshDrawing, TextureOffsetAccumulatesOnlyUnderATween) {
    std::vector<MeshVertex> q;
    add_quad(q, -0.5f, -0.5f, 0.5f, 0.5f, 0, 0xFFFFFF);
    MeshObjectX& mesh = put(9, {q, q});
    const float u0 = mesh.frames[0].triangles[1].u;
    scene->set_texture_offset(0.1f, 0);
    scene->draw_object(9, 0, 1, 0.5f, false);
    scene->draw_object(9, 0, 1, 0.5f, false);
    EXPECT_NEAR(mesh.draw_list[1].u, u0 + 0.2f, 1e-6f);  // the records keep their u under a tween
    scene->draw_object(9, 1, 1, 0.0f, false);
    scene->draw_object(9, 1, 1, 0.0f, false);
    EXPECT_NEAR(mesh.draw_list[1].u, u0 + 0.1f, 1e-6f);  // copied afresh without one
    EXPECT_EQ(mesh.static_buffer, 0u);  // an offset never draws from the static buffer
}

TEST_F(MeshDrawing, ObjectSetMeshesBindTheirOwnTexturesOnTheirUnits) {
    if (!gl_ext.glActiveTextureARB) GTEST_SKIP() << "no multitexture";
    std::vector<MeshVertex> q;
    add_quad(q, -0.5f, -0.5f, 0.5f, 0.5f, 0, 0xFFFFFF);
    put(10, {q});
    SceneObject* slot = scene->object_slot(10);
    // A second mesh, as an object set has several, each naming its pair.
    growlist_append(&slot->meshes, MeshObjectX{});
    slot->meshes[1].assign(slot->meshes[0]);
    const GLuint t0 = texture_of(4, 4, [](int, int) { return RED; });
    const GLuint t1 = texture_of(4, 4, [](int, int) { return GREEN; });
    const GLuint t2 = texture_of(4, 4, [](int, int) { return BLUE; });
    for (GLuint t : {t0, t1, t2}) growlist_append(&slot->textures, uint32_t(t));
    textures.clear();  // the slot owns them now
    slot->multi_mesh = 1;
    slot->meshes[0].texture_a = 0;
    slot->meshes[0].texture_b = 1;
    slot->meshes[1].texture_a = 2;
    slot->meshes[1].texture_b = 7;  // past the list: drawn with a alone
    scene->draw_object(10, 0, 0, 0, false);
    EXPECT_EQ(unit_binding(GL_TEXTURE0_ARB), GLint(t2));
    EXPECT_EQ(g->bound_texture_b, -1);
    slot->meshes.count = 1;
    scene->draw_object(10, 0, 0, 0, false);
    EXPECT_EQ(unit_binding(GL_TEXTURE0_ARB), GLint(t0));
    EXPECT_EQ(unit_binding(GL_TEXTURE1_ARB), GLint(t1));
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(MeshDrawing, CelShadingBuildsTheRampItDrawsWith) {
    if (!gl_ext.glActiveTextureARB) GTEST_SKIP() << "no multitexture";
    std::vector<MeshVertex> q;
    add_quad(q, -0.5f, -0.5f, 0.5f, 0.5f, 0, 0x00FF00);  // green
    MeshObjectX& mesh = put(11, {q});
    scene->set_light(-2, 0, 0, 0, 1000, 0, 0, 0, 1.0f, false);
    g->bind_sprite_texture(-1, -1, false, nullptr);
    scene->draw_object(11, 0, 0, 0, false);
    ASSERT_NE(mesh.ramp_texture, 0u);
    // N.L = 1 reads the ramp at s = 0.95 in the row of the mesh's colour.
    gl_ext.glActiveTextureARB(GL_TEXTURE0_ARB);
    glBindTexture(GL_TEXTURE_2D, mesh.ramp_texture);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    std::vector<uint32_t> texels(size_t(w) * h);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    const int row = int((mesh.draw_list[0].colour_index + 0.5f) * mesh.ramp_row_height * h);
    const uint32_t expected = texels[size_t(row) * w + size_t(0.95f * w)] | 0xFF000000u;
    EXPECT_EQ(read_frame().rgb(320, 240), expected);
    EXPECT_NE(expected & 0x00FF00u, 0u);
}

// The lit and shaded pictures of a sphere whose normals the scene makes (draw
// mode 1, tangents for bump mapping) do not depend on its size or how finely
// it is divided, nor does its cel outline with culling on (as wide as the
// model's bounds and the eye's distance say): spheres of radius 3e-5 to 10
// with 8 x 16 to 64 x 128 rings and segments, each seen and lit from
// distances proportional to its radius (so all project alike), match the
// radius-1 picture of the same division at every sample of a grid over the
// disc and its outline, to within a pixel of place and 3 steps of colour.
class SphereSizes : public MeshDrawing {
protected:
    // Built through the builder as a program does: a strip per ring, the
    // normals made when it ends.
    void build_sphere(int object, float r, int rings) {
        const int segments = 2 * rings;
        auto add = [&](int i, int j) {
            const float th = SCENE_PI * float(i) / rings, ph = 2 * SCENE_PI * float(j) / segments;
            // Texture coordinates inside the maps' pictures, away from their
            // padding, and varying so each triangle has its own tangents.
            scene->add_build_vertex(r * std::sin(th) * std::cos(ph), r * std::cos(th), r * std::sin(th) * std::sin(ph),
                                    0.1f + 0.3f * float(j) / segments, -0.1f - 0.3f * float(i) / rings, 0xFFFFFF);
        };
        testing::internal::CaptureStdout();  // the builder prints a line per vertex
        scene->normal_mode = 1;
        scene->begin_build_object(object, 1);
        // Room for every vertex and triangle at once: the lists grow by a
        // fixed step, which would dominate the test's time.
        MeshFrame& frame = scene->object_slot(object)->meshes[0].frames[0];
        growlist_reserve(&frame.source, rings * (segments + 2) * 2);
        growlist_reserve(&frame.triangles, rings * (segments + 2) * 6);
        for (int i = 0; i < rings; ++i) {
            if (i > 0) scene->begin_build_primitive(1);
            for (int j = 0; j <= segments; ++j) {
                add(i, j);
                add(i + 1, j);
            }
        }
        scene->end_build_object();
        testing::internal::GetCapturedStdout();
    }

    // Cel shading with culling on also draws the black outline.
    enum Shading { lit, cel_front, cel_side, cel_outlined, bump_front, bump_side };
    static constexpr const char* NAMES[] = {"lit",          "cel, light in front",  "cel, light at the side",
                                            "cel outlined", "bump, light in front", "bump, light at the side"};

    Picture draw_sphere(int object, float r, Shading shading) {
        glClearColor(0, 0, 1, 1);  // the outline shows against blue
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClearColor(0, 0, 0, 1);
        scene->begin_3d(r, 100 * r, 60.0f);
        scene->set_camera(0, 0, 5 * r, 0, 0, 0);
        scene->set_cull_mode(shading == cel_outlined ? 1 : 0);
        const bool side = shading == cel_side || shading == bump_side;
        if (shading == lit) {
            scene->set_light(-2, 0, 0, 0, 0, 0, 0, 0, 0, false);
            scene->set_light(0, 0xFFFFFF, 0, 0, 0, 0, 0, -1, 180, false);
            g->bind_sprite_texture(-1, -1, false, nullptr);
        } else {
            // A point light 3 radii out: near enough for a tiny sphere's
            // way to the light to be short too.
            const bool bump = shading == bump_front || shading == bump_side;
            scene->set_light(0, 0, 0, 0, 0, 0, 0, 0, 0, false);
            scene->set_light(bump ? -1 : -2, 0, side ? 3 * r : 0, 0, side ? 0 : 3 * r, 0, 0, 0, 1.0f, false);
            g->bind_sprite_texture(bump ? 12 : -1, bump ? 13 : -1, false, nullptr);
        }
        scene->draw_object(object, 0, 0, 0, false);
        Picture p = read_frame();
        scene->set_light(0, 0, 0, 0, 0, 0, 0, 0, 0, false);
        scene->set_light(-2, 0, 0, 0, 0, 0, 0, 0, 0, false);
        return p;
    }

    // The colour at (x, y) matches the reference somewhere in its 3 x 3
    // neighbourhood: a shade or band edge may move by a pixel, no more.
    static bool matches_near(const Picture& got, const Picture& want, int x, int y) {
        const uint32_t c = got.rgb(x, y);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const uint32_t w = want.rgb(x + dx, y + dy);
                bool close = true;
                for (int k = 0; k < 3; ++k)
                    close = close && std::abs(int((c >> (8 * k)) & 255) - int((w >> (8 * k)) & 255)) <= 3;
                if (close) return true;
            }
        return false;
    }
};

TEST_F(SphereSizes, LitAndShadedSpheresMatchTheRadiusOnePicture) {
    const bool effects = gl_ext.glActiveTextureARB && gl_ext.glMultiTexCoord2fARB;
    make_sprite(12, make_picture(8, 8, [](int, int) { return rgba(200, 100, 50); }));   // colour map
    make_sprite(13, make_picture(8, 8, [](int, int) { return rgba(128, 128, 255); }));  // flat normal map
    std::vector<Shading> shadings = {lit};
    if (effects) shadings.insert(shadings.end(), {cel_front, cel_side, bump_front, bump_side, cel_outlined});
    // Rings (segments round are twice as many) and the radii drawn with
    // them; the finest division, slow to compile, only at the ends and
    // where it lit black.
    const std::vector<float> all_radii = {3e-5f, 1e-4f, 0.02f, 0.05f, 0.1f, 0.3f, 3, 10};
    const std::pair<int, std::vector<float>> divisions[] = {
        {8, all_radii}, {16, all_radii}, {32, all_radii}, {64, {3e-5f, 0.02f, 0.3f, 10}}};
    // The sphere's silhouette spans about 85 pixels from the centre: a grid
    // over the disc inside 76 pixels, points on the outline (86 pixels out)
    // and points beyond it.
    std::vector<std::pair<int, int>> samples;
    for (int dy = -76; dy <= 76; dy += 19)
        for (int dx = -76; dx <= 76; dx += 19)
            if (dx * dx + dy * dy <= 76 * 76) samples.push_back({320 + dx, 240 + dy});
    for (const auto& outside :
         {std::pair{320 + 86, 240}, std::pair{320 - 86, 240}, std::pair{320, 240 + 86}, std::pair{320, 240 - 86},
          std::pair{320 + 100, 240}, std::pair{320, 240 - 100}, std::pair{320 - 75, 240 - 75}})
        samples.push_back(outside);
    for (const auto& [rings, radii] : divisions) {
        build_sphere(30, 1.0f, rings);
        std::vector<Picture> reference;
        for (Shading s : shadings) reference.push_back(draw_sphere(30, 1.0f, s));
        // The references themselves: white facing the light, the colour
        // map where N.L is near 1, and bands that follow the light.
        EXPECT_EQ(reference[0].rgb(320, 240), WHITE) << rings << " rings";
        if (effects) {
            EXPECT_NE(reference[1].rgb(320, 240), reference[2].rgb(320, 240)) << rings << " rings";
            EXPECT_NE(reference[2].rgb(320 + 60, 240), reference[2].rgb(320 - 60, 240)) << rings << " rings";
            const uint32_t c = reference[3].rgb(320, 240);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(int((c >> (8 * k)) & 255), int((rgba(200, 100, 50) >> (8 * k)) & 255), 6) << std::hex << c;
        }
        for (float r : radii) {
            build_sphere(31, r, rings);
            for (size_t k = 0; k < shadings.size(); ++k) {
                const Picture p = draw_sphere(31, r, shadings[k]);
                int wrong = 0;
                for (const auto& [x, y] : samples)
                    if (!matches_near(p, reference[k], x, y)) {
                        if (++wrong <= 3)
                            ADD_FAILURE() << "radius " << r << ", " << rings << " rings, shading " << NAMES[shadings[k]]
                                          << ": pixel " << x << "," << y << " is " << std::hex << p.rgb(x, y)
                                          << ", radius 1 has " << reference[k].rgb(x, y) << std::dec;
                    }
                EXPECT_EQ(wrong, 0) << "radius " << r << ", " << rings << " rings, shading " << NAMES[shadings[k]]
                                    << " of " << samples.size() << " samples";
            }
        }
    }
}

}  // namespace

// A tilted sheet made double-sided (each triangle also turned the other way)
// through the builder in draw mode 2, where vertices group by position: the
// faces at each vertex cancel, so every normal is zero and the lit sheet is
// one flat colour; with unit normals made of rounding it was speckled with
// lit pixels. Seen face-on from 5 away under a white directional light.
TEST_F(MeshDrawing, ADoubleSidedSheetInDrawMode2IsLitEvenly) {
    const int cells = 8;
    // Two axes of length 0.25 across the sheet, turned off every plane of the
    // coordinates so the corners round.
    const float ax[3] = {0.2165f, 0.0625f, -0.1250f}, ay[3] = {-0.0413f, 0.2320f, 0.0834f};
    auto corner_at = [&](int i, int j, float* p) {
        for (int k = 0; k < 3; ++k) p[k] = 0.37f * ax[k] - 0.11f * ay[k] + ax[k] * float(i - cells / 2) + ay[k] * float(j - cells / 2);
    };
    testing::internal::CaptureStdout();  // the builder prints a line per vertex
    scene->normal_mode = 2;
    scene->begin_build_object(40, 0);
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j) {
            float q[4][3];
            corner_at(i, j, q[0]);
            corner_at(i + 1, j, q[1]);
            corner_at(i + 1, j + 1, q[2]);
            corner_at(i, j + 1, q[3]);
            for (int k : {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2})
                scene->add_build_vertex(q[k][0], q[k][1], q[k][2], 0, 0, 0xFFFFFF);
        }
    scene->end_build_object();
    testing::internal::GetCapturedStdout();
    const MeshFrame& frame = scene->object_slot(40)->meshes[0].frames[0];
    int nonzero = 0;
    for (const MeshVertex& v : frame.source) nonzero += !mesh_is_command(v.colour) && (v.nx != 0 || v.ny != 0 || v.nz != 0);
    EXPECT_EQ(nonzero, 0);

    // Looking along the sheet's normal, lit along it too.
    const float n[3] = {ax[1] * ay[2] - ax[2] * ay[1], ax[2] * ay[0] - ax[0] * ay[2], ax[0] * ay[1] - ax[1] * ay[0]};
    const auto [sheet, others] = lit_face_on(40, n);
    EXPECT_GT(sheet, 10000);
    EXPECT_EQ(others, 0);
}

TEST_F(MeshDrawing, ASheetAtTheOriginBesideAFarCornerInDrawMode2IsLitEvenly) {
    // A sheet of 4 x 4 squares of 0.5 about the origin, facing +z, and off
    // screen a triangle facing -z with a corner at y = 1e15, past the
    // position key's range: that corner has no key, so the triangle gives
    // nothing to anyone. Its corner once shared the origin's key, turned the
    // origin's normal away and shaded the squares around it.
    testing::internal::CaptureStdout();  // the builder prints a line per vertex
    scene->normal_mode = 2;
    scene->begin_build_object(42, 0);
    for (int i = -2; i < 2; ++i)
        for (int j = -2; j < 2; ++j) {
            const float x0 = 0.5f * float(i), x1 = x0 + 0.5f, y0 = 0.5f * float(j), y1 = y0 + 0.5f;
            for (const auto& [x, y] : {std::pair{x0, y0}, {x0, y1}, {x1, y1}, {x0, y0}, {x1, y1}, {x1, y0}})
                scene->add_build_vertex(x, y, 0, 0, 0, 0xFFFFFF);
        }
    for (const auto& [x, y] : {std::pair{10.0f, 0.0f}, {11.0f, 0.0f}, {10.0f, 1e15f}})
        scene->add_build_vertex(x, y, 0, 0, 0, 0xFFFFFF);
    scene->end_build_object();
    testing::internal::GetCapturedStdout();
    const float n[3] = {0, 0, 1};
    const auto [sheet, others] = lit_face_on(42, n);
    EXPECT_GT(sheet, 20000);
    EXPECT_EQ(others, 0);
}

namespace {

// The records GL was given for an object's one mesh, mapped back from the
// buffer the last draw filled (the static one when it drew straight from
// frame 0).
std::vector<MeshVertex> buffer_records(MeshObjectX& mesh) {
    std::vector<MeshVertex> out;
    const uint32_t name = mesh.stream_buffer ? mesh.stream_buffer : mesh.static_buffer;
    if (!name || !gl_ext.glMapBufferARB) return out;
    gl_ext.glBindBufferARB(GL_ARRAY_BUFFER_ARB, name);
    GLint bytes = 0;
    gl_ext.glGetBufferParameterivARB(GL_ARRAY_BUFFER_ARB, GL_BUFFER_SIZE_ARB, &bytes);
    if (const auto* p = static_cast<const MeshVertex*>(gl_ext.glMapBufferARB(GL_ARRAY_BUFFER_ARB, GL_READ_ONLY_ARB))) {
        out.assign(p, p + bytes / GLint(sizeof(MeshVertex)));
        gl_ext.glUnmapBufferARB(GL_ARRAY_BUFFER_ARB);
    }
    gl_ext.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    return out;
}

}  // namespace

TEST_F(MeshDrawing, NormalsInTheBufferForCornersThatAreNotPointsAndHugeModels) {
    // Models built in each draw mode, drawn plain and with the bump-mapping
    // effect light (which adds tangents), the records read back from the
    // buffer GL drew: no vector that is not a number reaches it, a vertex
    // that is not a point has zero vectors, and each vertex of a whole flat
    // sheet has the sheet's unit normal, or the builder's (0, 0, 1) where
    // nothing generates normals (draw mode 0 without the effect light). A NaN triangle at x = 10 once gave
    // the origin's position key, and so its NaN, to a separate sheet there,
    // and so did a corner past the key's range, with its far face's normal;
    // a strip shares corners by index; a sheet of 2e19 squares overflowed
    // the float cross products and the cancellation scale (in draw mode 2
    // its corners are past the key's range, and the origin's faces have
    // such corners: none has a normal there).
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Model {
        const char* name;
        int32_t type;  // 0 separate triangles, 1 strip
        std::vector<std::array<float, 3>> corners;
        std::vector<int> lost;  // the corners of no whole face (NaN corners included)
        std::vector<int> unkeyed = {};  // the same in draw mode 2 only, where positions have keys
    };
    const float H = 2e19f;
    const Model models[] = {
        {"a corner past the position key's range beside a sheet at the origin",
         0,
         {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {10, 0, 0}, {11, 0, 0}, {10, 1e15f, 0}},
         {},
         {6, 7, 8}},
        {"a NaN triangle beside a sheet at the origin",
         0,
         {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {10, 0, 0}, {11, 0, 0}, {10, nan, 0}},
         {6, 7, 8}},
        {"a strip with a NaN corner",
         1,
         {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {nan, 0, 0}, {2, 1, 0}, {3, 0, 0}, {3, 1, 0}},
         {4}},
        {"a sheet of 2e19 squares",
         0,
         {{0, 0, 0},
          {0, H, 0},
          {H, H, 0},
          {0, 0, 0},
          {H, H, 0},
          {H, 0, 0},
          {H, 0, 0},
          {H, H, 0},
          {2 * H, H, 0},
          {H, 0, 0},
          {2 * H, H, 0},
          {2 * H, 0, 0}},
         {},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    };
    for (const Model& model : models)
        for (int draw_mode : {0, 1, 2})
            for (bool bump : {false, true}) {
                SCOPED_TRACE(testing::Message() << model.name << ", draw mode " << draw_mode << (bump ? ", bump" : ""));
                testing::internal::CaptureStdout();  // the builder prints a line per vertex
                scene->normal_mode = draw_mode;
                scene->begin_build_object(41, model.type);
                for (const auto& c : model.corners) scene->add_build_vertex(c[0], c[1], c[2], c[0], c[1], 0xFFFFFF);
                scene->end_build_object();
                testing::internal::GetCapturedStdout();
                scene->effect_light_on = bump;
                scene->effect_mode = 1;
                scene->draw_object(41, 0, 0, 0, false);
                scene->effect_light_on = 0;
                MeshObjectX& mesh = scene->object_slot(41)->meshes[0];
                const std::vector<MeshVertex> records = buffer_records(mesh);
                ASSERT_EQ(records.size(), size_t(mesh.draw_list.count));
                // Draw mode 0 generates nothing, but the effect light does.
                const bool generated = draw_mode != 0 || bump;
                // The drawn records are the compiled triangles, in order; the
                // corner each came from is found by its position's bits.
                int sheet = 0, lost = 0, not_numbers = 0;
                for (const MeshVertex& r : records) {
                    for (float x : {r.nx, r.ny, r.nz, r.tangent[0], r.tangent[1], r.tangent[2], r.bitangent[0],
                                    r.bitangent[1], r.bitangent[2]})
                        not_numbers += !std::isfinite(x);
                    int corner = -1;
                    for (size_t k = 0; k < model.corners.size() && corner < 0; ++k)
                        if (std::memcmp(&r.x, model.corners[k].data(), 12) == 0) corner = int(k);
                    auto among = [&](const std::vector<int>& v) {
                        return std::find(v.begin(), v.end(), corner) != v.end();
                    };
                    const bool gone = among(model.lost) || (draw_mode == 2 && among(model.unkeyed));
                    if (!generated) {
                        EXPECT_TRUE(r.nx == 0 && r.ny == 0 && r.nz == 1) << "corner " << corner;
                    } else if (gone) {
                        ++lost;
                        EXPECT_TRUE(r.nx == 0 && r.ny == 0 && r.nz == 0) << "corner " << corner;
                    } else {
                        ++sheet;
                        EXPECT_TRUE(r.nx == 0 && r.ny == 0 && std::fabs(r.nz) == 1)
                            << "corner " << corner << ": " << r.nx << " " << r.ny << " " << r.nz;
                    }
                }
                EXPECT_EQ(not_numbers, 0);
                if (generated) {
                    EXPECT_EQ(sheet + lost, int(records.size()));
                }
            }
}
