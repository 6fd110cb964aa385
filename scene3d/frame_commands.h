// The program's commands of a 3D frame: beginning and ending it, render
// state, lights, camera and transform stack, debug markers, collision and ray
// questions, and mapping points between the world and the window. Each
// narrows the program's numbers and acts on the current scene; without a
// scene they do nothing and answer 0.
#pragma once

#include <cstdint>

#include "core/rt_array.h"

// The command layer's own state: the two sprites the draw commands bind
// (-1 = none) and the cull mode the program last chose.
struct Scene3dCommandState {
    int32_t textures[2] = {-1, -1};
    int32_t cull_mode = 0;
};

// The one command state, for the commands and their tests.
Scene3dCommandState& scene3d_command_state();

// Doubles the program passes as colours or modes: truncated through 64 bits
// and wrapped to 32, so -1 and 4294967295 both mean 0xFFFFFFFF; not a
// number gives 0.
uint32_t scene3d_number_to_u32(double v);
// Point sizes and line widths: raised to 1, lowered to 512; not a number passes.
float scene3d_clamp_size(double v);

// Starts a 3D frame: clears depth, sets the projection (fov in degrees above 0 perspective, else
// orthographic) between near_z and far_z, and resets culling, lights and bound textures.
void scene3d_begin(double near_z, double far_z, double fov);
// Ends the 3D frame and clears depth, so later 2D drawing lies on top.
void scene3d_end();
// Leaves 3D mode and puts back every GL state 2D drawing expects.
void scene3d_reset_2d_state();
// Shifts the texture coordinates of later draws by (u, v), in texture widths.
void scene3d_set_texture_offset(double u, double v);
// n > 0: front faces clockwise, n < 0: counter-clockwise, 0: no culling.
void scene3d_set_cull(int32_t n);
// Non-zero: later draws hide behind nearer ones (the default); 0: drawn over whatever is there.
void scene3d_set_depth_test(int32_t on);
// Fog of colour 0xBBGGRR (-1 turns it off): mode 0 linear from distance a to b (both 0: the
// frame's near and far), else exponential with density a.
void scene3d_set_fog(double colour, double mode, double a, double b);
// Light n 0..7 (n & 7) of colour 0xBBGGRR at (x, y, z) pointing along (dx, dy, dz): cutoff 0 turns
// it off, 180 makes it directional, above 90 a point light, else a spot of that half-angle in
// degrees; all vectors 0 gives the default light. n < 0: the effect light (-1 bump mapping,
// -3 stencil shadows, else cel shading) at (x, y, z), off for cutoff 0.
void scene3d_set_light(int32_t n, int32_t colour, double x, double y, double z, double dx, double dy, double dz,
                       double cutoff);
// Light n as a directional light at the camera shining towards the origin.
void scene3d_set_light_default(int32_t n, int32_t colour);

// The camera: its up direction, then the eye at (ex, ey, ez) looking at (tx, ty, tz).
void scene3d_set_camera_up(double x, double y, double z);
void scene3d_set_camera(double ex, double ey, double ez, double tx, double ty, double tz);
// The current level's placement of later draws: move and scale restart the level (its rotations
// dropped) with a translation or scale; rotate adds a turn of angle degrees about (x, y, z),
// at most 16 a level.
void scene3d_move(double x, double y, double z);
void scene3d_scale(double x, double y, double z);
void scene3d_rotate(double angle, double x, double y, double z);
// Starts a new level inside the current one (at most 16); pop returns to the outer one, and at
// the outermost resets the whole stack.
void scene3d_push_level();
void scene3d_pop_level();
// A one-dimensional array of exactly 16 numbers, column-major; others are ignored.
void scene3d_push_user_matrix(RtArray<double>* matrix);
// The current level's matrix / the camera's view into a 16-element array.
void scene3d_get_level_matrix(RtArray<double>* out);
void scene3d_get_camera_matrix(RtArray<double>* out);

// Debug markers in world space, unlit and untextured: x, y and z arrows (red, green, blue) at a
// point, a point of size pixels, a line of width pixels (sizes 1..512; colours 0x00BBGGRR).
void scene3d_draw_axes(double x, double y, double z);
void scene3d_draw_point(double x, double y, double z, double size, int32_t colour);
void scene3d_draw_line(double x1, double y1, double z1, double x2, double y2, double z2, double width,
                       double colour);

// 1 or 0; with the debug flag set the tested volume is drawn, red and wide
// on a hit, green and thin on a miss.
int32_t scene3d_collide_sphere(int32_t object, int32_t frame, double radius, double x, double y, double z);
int32_t scene3d_collide_box(int32_t object, int32_t frame, double x, double y, double z, double sx, double sy,
                            double sz);
// A world sphere against the box of the given sizes the transform stack places.
int32_t scene3d_collide_aabb(double x, double y, double z, double radius, double sx, double sy, double sz);
// The face of the last box, sphere or ray hit; 0 after a miss.
int32_t scene3d_get_hit_face();
// Signed distance along the ray to the object, 0 for none, measured along the
// direction made unit whatever its length; with the debug flag set the ray
// is drawn (nothing for a zero direction).
double scene3d_ray_distance(int32_t object, int32_t frame, double ox, double oy, double oz, double dx, double dy,
                            double dz);
// World point to window coordinates (y down from the top); outputs untouched
// when the point cannot be projected.
void scene3d_project(double x, double y, double z, double* wx, double* wy, double* wz);
// Window point (y down from the top) to world coordinates; outputs untouched
// when the camera cannot be inverted.
void scene3d_unproject(double wx, double wy, double wz, double* x, double* y, double* z);
