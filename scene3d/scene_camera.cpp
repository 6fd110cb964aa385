// The camera of the 3D scene: its look-at view, loaded into GL's model-view
// matrix, the frustum planes meshes are culled against, and handing the
// current transform level to GL.
#include <GL/gl.h>

#include "gfx2d/sprite_draw.h"
#include "scene3d/rainbows3d.h"

void Rainbows3D::mult_level_matrix() {
    draw_batch_flush();
    glMultMatrixf(transforms.matrix());
}

void Rainbows3D::set_camera_up(float x, float y, float z) {
    camera_up[0] = x;
    camera_up[1] = y;
    camera_up[2] = z;
}

void Rainbows3D::load_look_at(float ex, float ey, float ez, float tx, float ty, float tz, float ux, float uy,
                              float uz, float out[16]) {
    make_look_at(ex, ey, ez, tx, ty, tz, ux, uy, uz, out);
    draw_batch_flush();
    glLoadMatrixf(out);
}

void Rainbows3D::set_camera(float ex, float ey, float ez, float tx, float ty, float tz) {
    eye[0] = ex;
    eye[1] = ey;
    eye[2] = ez;
    target[0] = tx;
    target[1] = ty;
    target[2] = tz;
    load_look_at(ex, ey, ez, tx, ty, tz, camera_up[0], camera_up[1], camera_up[2], view_matrix);
    transforms.reset();
    update_frustum();
}

void Rainbows3D::update_frustum() { frustum_planes_from(projection_matrix, view_matrix, frustum_planes); }

bool Rainbows3D::sphere_in_frustum(float x, float y, float z, float radius) const {
    return sphere_in_planes(frustum_planes, x, y, z, radius);
}
