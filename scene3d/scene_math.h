// The matrix arithmetic of the 3D scene, free of GL: products as glMultMatrixf
// forms them, the frustum and ortho matrices as glFrustum and glOrtho define
// them, the look-at view, frustum planes, projection to the window and back,
// and the object-space transform the collision and ray tests use.
#pragma once

#include <cmath>
#include <cstdint>

#include "scene3d/vec3.h"

// Matrices are 16 floats, column-major: m[col * 4 + row].
inline constexpr float SCENE_DEG_TO_RAD = 0.017453292f;
inline constexpr float SCENE_PI = 3.1415927f;
// 89 degrees in radians, the widest view-cone angle the scene uses.
inline constexpr float SCENE_ANGLE_89 = 1.5533430576324463f;

void mat4_identity(float out[16]);
// out := a x b (out may be a or b).
void mat4_multiply(const float a[16], const float b[16], float out[16]);
// m := m x x, the product glMultMatrixf forms.
void mat4_mult_right(float m[16], const float x[16]);

// The odd polynomial the scene uses for tan on 0..pi/2.
float tangent_polynomial(float x);

// glFrustum's and glOrtho's matrices in single precision.
void make_frustum_matrix(float left, float right, float bottom, float top, float near_z, float far_z,
                         float out[16]);
void make_ortho_matrix(float left, float right, float bottom, float top, float near_z, float far_z,
                       float out[16]);

// The view matrix looking from eye at target with the given up vector. Each
// axis of any length is normalised, however short; a zero axis (eye on
// target, up along the view or zero) stays zero.
void make_look_at(float ex, float ey, float ez, float tx, float ty, float tz, float ux, float uy, float uz,
                  float out[16]);

// The six planes (a, b, c, d) of projection x view, in the order right, left,
// bottom, top, far, near, each divided by the length of its normal.
void frustum_planes_from(const float projection[16], const float view[16], float planes[6][4]);
// False when the sphere lies wholly outside one plane (strictly beyond -radius).
bool sphere_in_planes(const float planes[6][4], float x, float y, float z, float radius);

// World point to window coordinates: x right and y down from the top of the
// window, the viewport (x, y, w, h) counted from the top-left corner, z the
// depth 0..1. 0 (outputs untouched) when the point projects to w = 0 or to
// no finite point (a degenerate projection, such as a field of view of 0).
int project_point(float x, float y, float z, float out[3], const int32_t viewport[4], const float projection[16],
                  const float view[16]);
// The exact inverse of project_point for any viewport, window y counted down
// from the top. 0 (outputs untouched) when the camera is singular or the
// result has w = 0 or is not finite.
int unproject_point(float wx, float wy, float wz, float out[3], const int32_t viewport[4],
                    const float projection[16], const float view[16]);
// The cofactor inverse; false (out untouched) when the determinant is 0.
bool mat4_invert(const float m[16], float out[16]);

// World to object space through a level matrix taken as rotation plus
// translation: R^T (p - t). Any scale in the matrix is not undone.
struct ObjectSpace {
    float m[16];
    void point(const float p[3], float out[3]) const;
    void point(float x, float y, float z, float out[3]) const {
        const float p[3] = {x, y, z};
        point(p, out);
    }
    // A vector carried: R^T v, which is W(q + v) - W(q) for every q, without
    // the rounding of q + v that loses v far from the origin.
    void vector(const float v[3], float out[3]) const;
};
