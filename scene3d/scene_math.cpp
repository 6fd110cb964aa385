// Matrix arithmetic of the 3D scene in single precision, written out so the
// results match what GL itself computes from the same floats.
#include "scene3d/scene_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Builds the scene's view and projection matrices and carries points through them, keeping no
// state between calls. The look-at view and a frustum or ortho projection are the inputs to the
// rest: frustum_planes_from multiplies them into culling planes for sphere_in_planes,
// project_point applies view and then projection, and unproject_point inverts their product.
// ObjectSpace stands apart and uses only a level matrix. Degenerate input is mostly let through
// the arithmetic as zeros or infinities, and the two point conversions test for it at the end.
void mat4_identity(float out[16]) {
    static constexpr float IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(out, IDENTITY, sizeof IDENTITY);
}

void mat4_multiply(const float a[16], const float b[16], float out[16]) {
    // The product is gathered here first because mat4_mult_right passes the same array as a and
    // out; writing straight to out would spoil entries still to be read.
    float r[16];
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            r[c * 4 + row] = a[row] * b[c * 4] + a[4 + row] * b[c * 4 + 1] + a[8 + row] * b[c * 4 + 2] +
                             a[12 + row] * b[c * 4 + 3];
    std::memcpy(out, r, sizeof r);
}

void mat4_mult_right(float m[16], const float x[16]) { mat4_multiply(m, x, m); }

// Evaluated from the innermost term outwards in x squared. At 1 it gives about 1.5571 against a
// true tangent of 1.5574, and at pi/2 it stays finite, at about 10.6.
float tangent_polynomial(float x) {
    const float x2 = x * x;
    return x * (1.0f + x2 * (0.3333314f +
                             x2 * (0.1333924f +
                                   x2 * (0.05337406f + x2 * (0.02456509f + x2 * (0.002900525f + x2 * 0.009516809f))))));
}

void make_frustum_matrix(float l, float r, float b, float t, float n, float f, float out[16]) {
    std::memset(out, 0, 16 * sizeof(float));
    out[0] = 2.0f * n / (r - l);
    out[5] = 2.0f * n / (t - b);
    out[8] = (r + l) / (r - l);
    out[9] = (t + b) / (t - b);
    out[10] = -(f + n) / (f - n);
    // This makes clip w the distance in front of the eye, -z. With n = 1 and f = 3, out[10] is -2
    // and out[14] is -3, so z = -1 gives depth -1/1 = -1 and z = -3 gives 3/3 = 1.
    out[11] = -1.0f;
    out[14] = -(2.0f * f * n) / (f - n);
}

// Maps the box linearly onto -1..1 with w left at 1, so size does not change with distance. With l
// = 0 and r = 200, out[0] is 0.01 and out[12] is -1, which sends x = 0 to -1 and x = 200 to 1.
void make_ortho_matrix(float l, float r, float b, float t, float n, float f, float out[16]) {
    std::memset(out, 0, 16 * sizeof(float));
    out[0] = 2.0f / (r - l);
    out[5] = 2.0f / (t - b);
    out[10] = -2.0f / (f - n);
    out[12] = -(r + l) / (r - l);
    out[13] = -(t + b) / (t - b);
    out[14] = -(f + n) / (f - n);
    out[15] = 1.0f;
}

void make_look_at(float ex, float ey, float ez, float tx, float ty, float tz, float ux, float uy, float uz,
                  float out[16]) {
    const Vec3 eye{ex, ey, ez}, up{ux, uy, uz};
    // Every axis with any length is normalised: a camera straight above its
    // target, or an up vector of length 1e-4, gives a side axis far shorter
    // than the scene's usual directionless threshold yet exact in direction.
    const Vec3 f = vec3_normalised_any_length({ex - tx, ey - ty, ez - tz});
    const Vec3 side = cross(up, f);  // normalised only after u is taken from it
    const Vec3 rows[3] = {vec3_normalised_any_length(side), vec3_normalised_any_length(cross(f, side)), f};
    for (int r = 0; r < 3; ++r) {
        out[r] = rows[r].x;
        out[4 + r] = rows[r].y;
        out[8 + r] = rows[r].z;
        // Moves the eye to the origin after the rotation. For an eye at (0, 0, 5) looking at the
        // origin with y up, out[14] is -5, so the target lies 5 units ahead at z = -5.
        out[12 + r] = -dot(rows[r], eye);
    }
    out[3] = out[7] = out[11] = 0.0f;
    out[15] = 1.0f;
}

void frustum_planes_from(const float p[16], const float v[16], float planes[6][4]) {
    float k[16];
    mat4_multiply(p, v, k);
    auto row = [&](int i, int j) { return k[j * 4 + i]; };
    // Each pair is a sign and a matrix row. A visible point has w + sign * coordinate >= 0, so
    // {-1, 0} is w - x >= 0, the right-hand plane, and all the normals point inwards.
    static constexpr int sign_row[6][2] = {{-1, 0}, {1, 0}, {1, 1}, {-1, 1}, {-1, 2}, {1, 2}};
    for (int n = 0; n < 6; ++n) {
        const float sgn = float(sign_row[n][0]);
        const int i = sign_row[n][1];
        for (int j = 0; j < 4; ++j) planes[n][j] = row(3, j) + sgn * row(i, j);
        // The division covers d as well, so a plane's value at a point becomes a true distance
        // that can be compared with a radius: (2, 0, 0, 4) becomes (1, 0, 0, 2).
        const float len =
            std::sqrt(planes[n][0] * planes[n][0] + planes[n][1] * planes[n][1] + planes[n][2] * planes[n][2]);
        // A plane without a normal (a degenerate camera) is kept as it is rather than made NaN.
        if (len != 0.0f)
            for (int j = 0; j < 4; ++j) planes[n][j] /= len;
    }
}

// A sphere centred 3 units outside a plane is rejected at radius 2 but kept at radius 3. One near
// a corner can miss the view and still pass, as each plane is tested alone.
bool sphere_in_planes(const float planes[6][4], float x, float y, float z, float radius) {
    for (int n = 0; n < 6; ++n)
        if (planes[n][0] * x + planes[n][1] * y + planes[n][2] * z + planes[n][3] < -radius) return false;
    return true;
}

namespace {
// Every row reads all of in, so out must be a different array.
void transform4(const float m[16], const float in[4], float out[4]) {
    for (int r = 0; r < 4; ++r) out[r] = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + m[12 + r] * in[3];
}
}  // namespace

namespace {
bool all_finite(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }
}  // namespace

int project_point(float x, float y, float z, float out[3], const int32_t vp[4], const float projection[16],
                  const float view[16]) {
    const float p[4] = {x, y, z, 1.0f};
    float e[4], c[4];
    transform4(view, p, e);
    transform4(projection, e, c);
    // Only w = 0 is refused here. A point behind a perspective camera has negative w and still
    // yields a window position with a return of 1.
    if (c[3] == 0.0f) return 0;
    const float nx = c[0] / c[3], ny = c[1] / c[3], nz = c[2] / c[3];
    const float w = float(vp[2]), h = float(vp[3]);
    // Window rows run down from the top; the viewport's own top edge is vp[1].
    const float r[3] = {float(vp[0]) + w * (1.0f + nx) * 0.5f, float(vp[1]) + h - (1.0f + ny) * h * 0.5f,
                        (1.0f + nz) * 0.5f};
    // A degenerate projection (a field of view of 0 makes a box of width 0)
    // holds infinities: no window point, rather than NaN reported as one.
    if (!all_finite(r)) return 0;
    std::copy(r, r + 3, out);
    return 1;
}

bool mat4_invert(const float m[16], float out[16]) {
    // Filled completely before out is written, so out may be m itself and a failed call leaves it
    // alone.
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expands the determinant from four cofactors already computed. Only an exact 0 is refused; a
    // tiny or NaN determinant goes on, which is why unproject_point checks its own result too.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (det == 0.0f) return false;
    for (int i = 0; i < 16; ++i) out[i] = inv[i] / det;
    return true;
}

int unproject_point(float wx, float wy, float wz, float out[3], const int32_t vp[4], const float projection[16],
                    const float view[16]) {
    float m[16], inv[16];
    mat4_multiply(projection, view, m);
    // A singular camera has no inverse; answering through the identity would
    // hand back window numbers as if they were world coordinates.
    if (!mat4_invert(m, inv)) return 0;
    const float w = float(vp[2]), h = float(vp[3]);
    // Undoes the window mapping of project_point: (320, 240, 0.5) in a 640 by 480 viewport at (0,
    // 0) returns to (0, 0, 0). A width or height of 0 gives infinities or NaN here, which the
    // finite test below turns into a 0 return.
    const float in[4] = {(wx - float(vp[0])) / w * 2.0f - 1.0f, (float(vp[1]) + h - wy) / h * 2.0f - 1.0f,
                         wz * 2.0f - 1.0f, 1.0f};
    float o[4];
    transform4(inv, in, o);
    if (o[3] == 0.0f) return 0;
    const float r[3] = {o[0] / o[3], o[1] / o[3], o[2] / o[3]};
    if (!all_finite(r)) return 0;
    std::copy(r, r + 3, out);
    return 1;
}

// Dotting with the matrix columns applies the transposed rotation, and the bracketed part is the
// translation turned the same way. With no rotation and a translation of (10, 0, 0), the point
// (12, 0, 0) becomes (2, 0, 0).
void ObjectSpace::point(const float p[3], float out[3]) const {
    const float x = m[0] * p[0] + m[1] * p[1] + m[2] * p[2] - (m[0] * m[12] + m[1] * m[13] + m[2] * m[14]);
    const float y = m[4] * p[0] + m[5] * p[1] + m[6] * p[2] - (m[4] * m[12] + m[5] * m[13] + m[6] * m[14]);
    const float z = m[8] * p[0] + m[9] * p[1] + m[10] * p[2] - (m[8] * m[12] + m[9] * m[13] + m[10] * m[14]);
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// Leaves the translation out, so directions and offsets do not shift with the object's position.
// The locals let v and out be the same array.
void ObjectSpace::vector(const float v[3], float out[3]) const {
    const float x = m[0] * v[0] + m[1] * v[1] + m[2] * v[2];
    const float y = m[4] * v[0] + m[5] * v[1] + m[6] * v[2];
    const float z = m[8] * v[0] + m[9] * v[1] + m[10] * v[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}
