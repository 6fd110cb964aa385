// The commands of a 3D frame over the current scene: narrowing, the begin
// sequence, clamps, and the debug drawing of the collision and ray commands.
#include "scene3d/frame_commands.h"

#include <cmath>

#include "gfx2d/graphics.h"
#include "scene3d/rainbows3d.h"
#include "scene3d/texture_commands.h"
#include "scene3d/vec3.h"

// Passes the program's 3D commands to the current scene, narrowing doubles to float or 32-bit
// values on the way. The commands look the scene up on each call and, without one, return 0 or
// leave the caller's outputs alone. Cull mode and the texture pair live in one state object shared
// with the object draw commands. scene3d_begin resets that state and the lights, so cull, texture
// and light settings for a frame must come after it.
Scene3dCommandState& scene3d_command_state() {
    static Scene3dCommandState state;
    return state;
}

uint32_t scene3d_number_to_u32(double v) {
    if (std::isnan(v)) return 0;
    // Beyond 64 bits the conversion itself would be undefined.
    const double t = std::trunc(std::fmax(-9.2e18, std::fmin(9.2e18, v)));
    // Going through int64_t makes values wrap modulo 2^32: -1.7 is cut to -1 and becomes
    // 4294967295, and 4294967301 becomes 5.
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(t)));
}

float scene3d_clamp_size(double v) {
    float f = static_cast<float>(v);
    // A NaN fails both comparisons and passes through; the point and line drawing turn it into 1
    // in usable_size.
    if (f < 1.0f) f = 1.0f;
    if (f > 512.0f) f = 512.0f;
    return f;
}

namespace {
Rainbows3D* scene() { return scene3d_current(); }
float f(double v) { return static_cast<float>(v); }
}  // namespace

void scene3d_begin(double near_z, double far_z, double fov) {
    Rainbows3D* s = scene();
    if (!s) return;
    // Leaves a frame that is still open before the new one starts, so a begin without an end does
    // not nest.
    s->leave_3d_clear_depth();
    s->begin_3d(f(near_z), f(far_z), f(fov));
    Scene3dCommandState& state = scene3d_command_state();
    state.cull_mode = 0;
    s->set_cull_mode(0);
    // The debug drawing pauses lighting only when this mask is set, so it has to match the frame,
    // which starts without lights.
    s->light_mask = 0;
    s->effect_light_on = 0;
    // scene_for_object binds this pair before drawing, so objects drawn before a texture is chosen
    // use -1, -1 and not the last frame's pair.
    state.textures[0] = state.textures[1] = -1;
    if (s->graphics) {
        s->graphics->bind_sprite_texture(-1, -1, scene3d_texture_mode() != 0, nullptr);
        s->graphics->apply_texture_filter();
    }
    scene3d_point_samplers();
}

void scene3d_end() {
    if (Rainbows3D* s = scene()) s->leave_3d_clear_depth();
}

void scene3d_reset_2d_state() {
    Rainbows3D* s = scene();
    if (!s) return;
    s->leave_3d_mode(0);
    if (s->graphics) s->graphics->set_default_gl_state();
}

void scene3d_set_texture_offset(double u, double v) {
    if (Rainbows3D* s = scene()) s->set_texture_offset(f(u), f(v));
}

void scene3d_set_cull(int32_t n) {
    Scene3dCommandState& state = scene3d_command_state();
    // Only the sign counts: 7 becomes 1 and -7 becomes -1. The mode is stored even without a
    // scene, but the next scene3d_begin on a scene sets it back to 0.
    state.cull_mode = n > 0 ? 1 : n < 0 ? -1 : 0;
    if (Rainbows3D* s = scene()) s->set_cull_mode(state.cull_mode);
}

void scene3d_set_depth_test(int32_t on) {
    if (Rainbows3D* s = scene()) s->set_depth_test(on != 0);
}

void scene3d_set_fog(double colour, double mode, double a, double b) {
    if (Rainbows3D* s = scene())
        s->set_fog(scene3d_number_to_u32(colour), static_cast<int32_t>(scene3d_number_to_u32(mode)), f(a), f(b));
}

void scene3d_set_light(int32_t n, int32_t colour, double x, double y, double z, double dx, double dy, double dz,
                       double cutoff) {
    if (Rainbows3D* s = scene())
        s->set_light(n, static_cast<uint32_t>(colour), f(x), f(y), f(z), f(dx), f(dy), f(dz), f(cutoff),
                     s->debug_drawing != 0);
}

void scene3d_set_light_default(int32_t n, int32_t colour) {
    if (Rainbows3D* s = scene()) s->set_light_default(n, static_cast<uint32_t>(colour));
}

void scene3d_set_camera_up(double x, double y, double z) {
    if (Rainbows3D* s = scene()) s->set_camera_up(f(x), f(y), f(z));
}

void scene3d_set_camera(double ex, double ey, double ez, double tx, double ty, double tz) {
    if (Rainbows3D* s = scene()) s->set_camera(f(ex), f(ey), f(ez), f(tx), f(ty), f(tz));
}

void scene3d_move(double x, double y, double z) {
    if (Rainbows3D* s = scene()) s->transforms.move(f(x), f(y), f(z));
}

void scene3d_scale(double x, double y, double z) {
    if (Rainbows3D* s = scene()) s->transforms.set_scale(f(x), f(y), f(z));
}

void scene3d_rotate(double angle, double x, double y, double z) {
    if (Rainbows3D* s = scene()) s->transforms.rotate(f(angle), f(x), f(y), f(z));
}

void scene3d_push_level() {
    if (Rainbows3D* s = scene()) s->transforms.push();
}

void scene3d_pop_level() {
    if (Rainbows3D* s = scene()) s->transforms.pop();
}

void scene3d_push_user_matrix(RtArray<double>* matrix) {
    Rainbows3D* s = scene();
    // Takes just a one-dimensional array of 16 numbers; anything else is ignored and pushes no
    // level, so a matching pop would remove an earlier one.
    if (!s || !matrix || matrix->d0 != 16 || matrix->d1 != 0) return;
    float m[16];
    for (int i = 0; i < 16; ++i) m[i] = f(matrix->at(i));
    s->transforms.push_user_matrix(m);
}

namespace {
void copy_matrix_out(const float* m, RtArray<double>* out) {
    // An array that already has one dimension of 16 is reused; any other shape is redimensioned,
    // which replaces its old layout. The elements keep their order, so a matrix read here can be
    // given back to scene3d_push_user_matrix.
    if (!(out->ndims == 1 && out->d0 == 16)) array_dim_double(out, 16);
    for (int i = 0; i < 16; ++i) out->at(i) = m[i];
}
}  // namespace

void scene3d_get_level_matrix(RtArray<double>* out) {
    Rainbows3D* s = scene();
    if (s && out) copy_matrix_out(s->transforms.matrix(), out);
}

void scene3d_get_camera_matrix(RtArray<double>* out) {
    Rainbows3D* s = scene();
    if (s && out) copy_matrix_out(s->view_matrix, out);
}

void scene3d_draw_axes(double x, double y, double z) {
    if (Rainbows3D* s = scene()) s->draw_axes(f(x), f(y), f(z));
}

void scene3d_draw_point(double x, double y, double z, double size, int32_t colour) {
    const float p[3] = {f(x), f(y), f(z)};
    if (Rainbows3D* s = scene()) s->draw_point_3d(p, static_cast<uint32_t>(colour), scene3d_clamp_size(size));
}

void scene3d_draw_line(double x1, double y1, double z1, double x2, double y2, double z2, double width,
                       double colour) {
    const float a[3] = {f(x1), f(y1), f(z1)}, b[3] = {f(x2), f(y2), f(z2)};
    if (Rainbows3D* s = scene()) s->draw_line_3d(a, b, scene3d_number_to_u32(colour), scene3d_clamp_size(width));
}

namespace {
// Red is in the low byte, as set_colour in the debug drawing reads it: 65280 is 0x00FF00, and
// 65535 is red and green together.
constexpr uint32_t RED = 255, GREEN = 65280, YELLOW = 65535;
}

int32_t scene3d_collide_sphere(int32_t object, int32_t frame, double radius, double x, double y, double z) {
    Rainbows3D* s = scene();
    if (!s) return 0;
    const int hit = s->test_object_sphere(object, frame, f(radius), f(x), f(y), f(z));
    // Drawn after the test, so that colour and width can show its result: red and 5 wide on a hit,
    // green and 1 wide otherwise.
    if (s->debug_drawing) {
        const float c[3] = {f(x), f(y), f(z)};
        s->draw_wire_sphere(c, f(radius), hit ? RED : GREEN, hit ? 5 : 1);
    }
    return hit;
}

int32_t scene3d_collide_box(int32_t object, int32_t frame, double x, double y, double z, double sx, double sy,
                            double sz) {
    Rainbows3D* s = scene();
    if (!s) return 0;
    const float c[3] = {f(x), f(y), f(z)};
    // The sizes are full edge lengths and the box test takes half axes: sx = 4 gives a = (2, 0,
    // 0), a box from x - 2 to x + 2. The wire box uses the same axes, so it shows what was tested.
    const float a[3] = {f(sx) * 0.5f, 0, 0}, b[3] = {0, f(sy) * 0.5f, 0}, cc[3] = {0, 0, f(sz) * 0.5f};
    const int hit = s->test_object_box(object, frame, c, a, b, cc);
    if (s->debug_drawing) s->draw_wire_box(c, a, b, cc, hit ? RED : GREEN, hit ? 5 : 1);
    return hit;
}

int32_t scene3d_collide_aabb(double x, double y, double z, double radius, double sx, double sy, double sz) {
    Rainbows3D* s = scene();
    if (!s) return 0;
    // Halves the full sizes as scene3d_collide_box does, but draws nothing in debug mode.
    return s->test_sphere_local_box(f(x), f(y), f(z), f(radius), f(sx) * 0.5f, f(sy) * 0.5f, f(sz) * 0.5f);
}

int32_t scene3d_get_hit_face() {
    Rainbows3D* s = scene();
    return s ? s->get_last_hit_face() : 0;
}

double scene3d_ray_distance(int32_t object, int32_t frame, double ox, double oy, double oz, double dx, double dy,
                            double dz) {
    Rainbows3D* s = scene();
    if (!s) return 0.0;
    const float o[3] = {f(ox), f(oy), f(oz)}, d[3] = {f(dx), f(dy), f(dz)};
    const float dist = s->ray_object_distance(object, frame, o[0], o[1], o[2], d[0], d[1], d[2]);
    // The line runs along the direction made unit, as the distance is
    // measured; a zero direction has no line to show.
    const Vec3 u = vec3_normalised_any_length(vec3_load(d));
    if (s->debug_drawing && dot(u, u) != 0.0f) {
        const float reach = dist != 0.0f ? dist : 1000.0f;
        const float e[3] = {o[0] + u.x * reach, o[1] + u.y * reach, o[2] + u.z * reach};
        const uint32_t colour = dist == 0.0f ? RED : dist > 0.0f ? GREEN : YELLOW;
        s->draw_line_3d(o, e, colour, dist == 0.0f ? 1.0f : 5.0f);
    }
    return dist;
}

namespace {
// The viewport in window pixels from the top-left; the whole window without
// a graphics object.
void viewport_of(Rainbows3D* s, int32_t vp[4]) {
    if (s->graphics) {
        const int32_t* v = s->graphics->get_viewport();
        for (int i = 0; i < 4; ++i) vp[i] = v[i];
    } else {
        // A viewport of size 1 makes window coordinates fractions of the window, from 0 to 1.
        vp[0] = vp[1] = 0;
        vp[2] = vp[3] = 1;
    }
}
}  // namespace

void scene3d_project(double x, double y, double z, double* wx, double* wy, double* wz) {
    Rainbows3D* s = scene();
    if (!s) return;
    int32_t vp[4];
    viewport_of(s, vp);
    float out[3];
    // On failure the outputs keep their old values, so the caller should set them beforehand.
    if (!project_point(f(x), f(y), f(z), out, vp, s->projection_matrix, s->view_matrix)) return;
    *wx = out[0];
    *wy = out[1];
    *wz = out[2];
}

void scene3d_unproject(double wx, double wy, double wz, double* x, double* y, double* z) {
    Rainbows3D* s = scene();
    if (!s) return;
    int32_t vp[4];
    viewport_of(s, vp);
    const int32_t h = s->graphics ? s->graphics->height : vp[3];
    // Mouse rows run 0..h-1, so the bottom row is flipped to 0 counted
    // upwards; unproject_point wants rows from the top again.
    const float up = float(h - 1) - f(wy);
    float out[3];
    if (!unproject_point(f(wx), float(h) - up, f(wz), out, vp, s->projection_matrix, s->view_matrix)) return;
    *x = out[0];
    *y = out[1];
    *z = out[2];
}
