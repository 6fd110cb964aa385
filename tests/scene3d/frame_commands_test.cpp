// The commands of a 3D frame: number narrowing and clamps as a table, the
// collide commands' box sizes, user-matrix and matrix-out arrays, the begin
// sequence, and projection commands on a real window (the one-row offset of
// the flipped unprojection, sub-viewports, untouched outputs), a debug ray's
// line at every direction length, and a save of the screen right after a
// scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "gfx2d/gfx_commands.h"
#include "gfx2d/image_read.h"
#include "gfx2d/primitives.h"
#include "scene3d/frame_commands.h"
#include "scene3d/rainbows3d.h"
#include "tests/scene3d/scene_fixture.h"
#include "tests/support/model_test_support.h"

namespace {

TEST(FrameCommands, NumbersAndClamps) {
    struct Case {
        double in;
        uint32_t want;
    };
    const Case numbers[] = {{-1, 0xFFFFFFFFu}, {4294967295.0, 0xFFFFFFFFu}, {2.9, 2}, {-2.9, 0xFFFFFFFEu},
                            {0x336699, 0x336699u}, {std::nan(""), 0}, {1e300, static_cast<uint32_t>(9200000000000000000ull)}};
    for (const Case& c : numbers) EXPECT_EQ(scene3d_number_to_u32(c.in), c.want) << c.in;
    struct Size {
        double in;
        float want;
    };
    const Size sizes[] = {{0.5, 1}, {-3, 1}, {600, 512}, {512, 512}, {7.5, 7.5f}};
    for (const Size& c : sizes) EXPECT_EQ(scene3d_clamp_size(c.in), c.want) << c.in;
    EXPECT_TRUE(std::isnan(scene3d_clamp_size(std::nan(""))));
}

// A scene without graphics for the commands that touch no GL.
class FrameCommandsPure : public ::testing::Test {
protected:
    Rainbows3D scene{nullptr};
};

TEST_F(FrameCommandsPure, CollideCommandsHalveTheSizes) {
    // A big triangle in the plane z = 0.
    SceneObject* slot = scene.object_slot(3);
    growlist_append(&slot->meshes, MeshObjectX{});
    MeshFrame frame;
    const float big[9] = {-10, -10, 0, 10, -10, 0, 0, 10, 0};
    for (int i = 0; i < 9; i += 3) vertex_list_append(&frame.triangles, vtx(big[i], big[i + 1], big[i + 2]));
    growlist_append(&slot->meshes[0].frames, std::move(frame));
    mesh_compute_frame_bounds(&slot->meshes[0]);
    struct Case {
        double z, sx, sy, sz;
        int hit;
    };
    // Sizes (2, 4, 6): the half height along z is 3.
    const Case cases[] = {{2.9, 2, 4, 6, 1}, {3.1, 2, 4, 6, 0}, {1.9, 6, 4, 4, 1}, {2.1, 6, 4, 4, 0}};
    for (const Case& c : cases) EXPECT_EQ(scene3d_collide_box(3, 0, 0, 0, c.z, c.sx, c.sy, c.sz), c.hit) << c.z;
    EXPECT_EQ(scene3d_collide_aabb(2, 0, 0, 1, 2, 2, 2), 1);
    EXPECT_EQ(scene3d_collide_aabb(2.01, 0, 0, 1, 2, 2, 2), 0);
    EXPECT_EQ(scene3d_collide_sphere(3, 0, 1, 0, 0, 0.5), 1);
    EXPECT_EQ(scene3d_get_hit_face(), 0);
    EXPECT_EQ(scene3d_collide_sphere(4095, 0, 1, 0, 0, 0.5), 0);
    EXPECT_EQ(scene3d_collide_sphere(4096, 0, 1, 0, 0, 0.5), 0);
    EXPECT_EQ(scene3d_ray_distance(3, 0, 0, 0, 5, 0, 0, -10), 5.0);
    EXPECT_EQ(scene3d_ray_distance(3, -1, 0, 0, 5, 0, 0, -10), 0.0);
}

TEST_F(FrameCommandsPure, MatrixArrays) {
    RtArray<double> m;
    array_dim_double(&m, 4);
    scene3d_move(1, 2, 3);
    scene3d_get_level_matrix(&m);
    ASSERT_EQ(m.ndims, 1);
    ASSERT_EQ(m.d0, 16);
    EXPECT_EQ(m.at(12), 1.0);
    EXPECT_EQ(m.at(14), 3.0);
    EXPECT_EQ(m.at(15), 1.0);
    // Wrong shapes are ignored: 15 elements, and 4 x 4.
    RtArray<double> user;
    array_dim_double(&user, 15);
    scene3d_push_user_matrix(&user);
    array_dim_double(&user, 4, 4);
    scene3d_push_user_matrix(&user);
    EXPECT_EQ(scene.transforms.current().user_matrix_count, 0);
    // 16 numbers in array order are one column-major matrix: a shift by 5 in y.
    array_dim_double(&user, 16);
    for (int i = 0; i < 16; ++i) user.at(i) = i % 5 == 0 ? 1.0 : 0.0;
    user.at(13) = 5;
    scene3d_push_user_matrix(&user);
    EXPECT_EQ(scene.transforms.current().user_matrix_count, 1);
    // The level was built by the read above, so its lists apply again on top:
    // T(1, 2, 3) x U x T(1, 2, 3) moves y by 2 + 5 + 2.
    scene3d_get_level_matrix(&m);
    EXPECT_EQ(m.at(13), 9.0);
    scene3d_push_level();
    scene3d_rotate(90, 0, 0, 1);
    scene3d_pop_level();
    scene3d_pop_level();
    scene3d_get_level_matrix(&m);
    EXPECT_EQ(m.at(12), 0.0);
    RtArray<double> cam;
    scene3d_get_camera_matrix(&cam);
    EXPECT_EQ(cam.d0, 16);
    EXPECT_EQ(cam.at(0), 1.0);
}

class FrameCommandsGl : public SceneFixture {};

TEST_F(FrameCommandsGl, BeginClearsLightsAndCulling) {
    scene->light_mask = 0x0F;
    scene->effect_light_on = 1;
    scene3d_set_cull(7);
    EXPECT_EQ(scene3d_command_state().cull_mode, 1);
    EXPECT_EQ(scene->cull_mode, 1);
    scene3d_set_cull(-7);
    EXPECT_EQ(scene3d_command_state().cull_mode, -1);
    scene3d_command_state().textures[0] = 12;
    scene3d_begin(1, 100, 60);
    EXPECT_EQ(scene->light_mask, 0);
    EXPECT_EQ(scene->effect_light_on, 0);
    EXPECT_EQ(scene3d_command_state().cull_mode, 0);
    EXPECT_EQ(scene3d_command_state().textures[0], -1);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    scene3d_set_fog(-1, 0, 0, 0);
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    scene3d_set_fog(0x808080, 0, 0, 0);
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    scene3d_set_fog(4294967295.0, 0, 0, 0);
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    // Drawing commands with debug drawing on: a zero ray direction draws nothing.
    scene->debug_drawing = 1;
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(scene3d_ray_distance(0, 0, 0, 0, -5, 0, 0, 0), 0.0);
    const Picture p = read_frame();
    EXPECT_EQ(std::count_if(p.pixels.begin(), p.pixels.end(), [](uint32_t c) { return (c & 0xFFFFFF) != 0; }), 0);
    scene3d_end();
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(FrameCommandsGl, ADebugRayIsTheSameLineAtEveryDirectionLength) {
    // A ray that hits nothing is drawn 1000 along its direction: a direction
    // of any length shows the unit direction's line, pixel for pixel.
    scene3d_begin(1, 100, 60);
    scene3d_set_camera(0, 0, 10, 0, 0, 0);
    scene->debug_drawing = 1;
    auto draw = [&](double length) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        EXPECT_EQ(scene3d_ray_distance(0, 0, -2, 1, 0, 0.6 * length, 0.8 * length, 0), 0.0);
        return read_frame();
    };
    const Picture unit = draw(1);
    EXPECT_GT(std::count_if(unit.pixels.begin(), unit.pixels.end(), [](uint32_t c) { return (c & 0xFFFFFF) != 0; }),
              100);
    for (double length : {1e-30, 1e-4, 1e4, 1e30})
        EXPECT_TRUE(draw(length) == unit) << "direction of length " << length;
    scene3d_end();
}

TEST_F(FrameCommandsGl, ProjectAndUnproject) {
    scene3d_begin(1, 100, 60);
    scene3d_set_camera(0, 0, 10, 0, 0, 0);
    double wx = -1, wy = -1, wz = -1;
    scene3d_project(1, 2, 0, &wx, &wy, &wz);
    EXPECT_GT(wx, 320);
    EXPECT_LT(wy, 240);
    double x = 0, y = 0, z = 0;
    scene3d_unproject(wx, wy, wz, &x, &y, &z);
    EXPECT_NEAR(x, 1, 1e-3);
    EXPECT_NEAR(z, 0, 1e-3);
    // One pixel row lower: the normalised y is smaller by 2 / 480.
    double nx, ny, nz;
    scene3d_project(x, y, z, &nx, &ny, &nz);
    EXPECT_NEAR(ny, wy + 1, 1e-2);
    // The bottom row is normalised -1: on the near plane it is the frustum's lower edge.
    scene3d_unproject(320, 479, 0, &x, &y, &z);
    EXPECT_NEAR(y, -tangent_polynomial(SCENE_PI / 6), 1e-4);
    // A sub-viewport keeps the one-row offset and nothing more.
    g->set_viewport(40, 100, 200, 150);
    scene3d_begin(1, 100, 60);
    scene3d_set_camera(0, 0, 10, 0, 0, 0);
    scene3d_project(0.5, -0.7, 1, &wx, &wy, &wz);
    EXPECT_GT(wy, 100);
    EXPECT_LT(wy, 250);
    scene3d_unproject(wx, wy, wz, &x, &y, &z);
    scene3d_project(x, y, z, &nx, &ny, &nz);
    EXPECT_NEAR(ny, wy + 1, 1e-2);
    EXPECT_NEAR(nx, wx, 1e-2);
    // The eye itself cannot be projected: the outputs stay.
    wx = wy = wz = 42;
    scene3d_project(0, 0, 10, &wx, &wy, &wz);
    EXPECT_EQ(wx, 42);
    EXPECT_EQ(wz, 42);
}

// A save right after a scene, its matrices still set: the picture holds the frame as it is, every
// pixel opaque, and so does the frame afterwards. The read-back of a frame without alpha finds the
// key colour by putting it into the frame, which must neither happen under the scene's matrices
// nor come before the frame is read.
TEST_F(FrameCommandsGl, TheScreenSavedRightAfterASceneIsTheFrameAsItIs) {
    grab_alpha_bits_override(0);
    glClearColor(0.25f, 0.5f, 0.75f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    g->fill_rect(0, 0, 16, 16, 0x00FF00);  // the probed corner holds a colour of its own
    scene3d_begin(1, 100, 60);
    scene3d_set_camera(0, 0, 10, 0, 0, 0);
    scene3d_end();
    const Picture frame = read_frame();
    const std::string path = (test_temp_dir() / "after_scene.png").string();
    const bool saved_ok = gfx_save_screen(path.c_str());
    grab_alpha_bits_override(-1);
    ASSERT_TRUE(saved_ok);
    ImageBuffer saved;
    ASSERT_TRUE(image_read_png(saved, path.c_str(), NO_COLOUR_KEY));
    ASSERT_EQ(saved.width, 640);
    ASSERT_EQ(saved.height, 480);
    int wrong = 0, see_through = 0;
    std::string first;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const uint8_t* p = saved.pixel(x, y);
            const uint32_t rgb = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
            see_through += p[3] != 255;
            if (rgb == (frame.rgb(x, y) & 0xFFFFFF)) continue;
            if (!wrong++) first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(rgb);
        }
    EXPECT_EQ(wrong, 0) << "first at " << first;
    EXPECT_EQ(see_through, 0);
    EXPECT_TRUE(read_frame() == frame);
}

}  // namespace
